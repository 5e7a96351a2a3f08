// penwick: the form-letter converter.
#include "letter/convert_letter.h"

int main(int argc, char* argv[]) {
    return convert_letter(argc, argv);
}
