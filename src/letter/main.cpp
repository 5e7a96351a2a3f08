// penwick: the form-letter converter.
int main() { return 0; }
