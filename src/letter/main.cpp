// penwick: the form-letter converter.
#include "letter/convert_letter.h"
#include "platform/new_file.h"

int main(int argc, char* argv[]) {
    ignore_file_size_signal();
    return convert_letter(argc, argv);
}
