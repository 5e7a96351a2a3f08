// nvbatch: the conversions for scripts.
int main() { return 0; }
