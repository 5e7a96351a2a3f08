// nvconv: the interactive converter.
int main() {
    return 0;
}
