#pragma once
// What the convert tests share: the temporary drive C:, old and new files as lines, and the
// field list setter.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "../support/set_field.h"
#include "../support/temp_tree.h"
#include "platform/dos_drives.h"

// Opens a new file in the folder for writing, as the converters' writers do.
inline FILE* create_in(const temp_tree&, const std::string& name) {
    int error = 0;
    return dos_fopen(temp_tree::dos(name), "wb", error);
}

// Lines of an old or new file, each ended by CR LF.
inline std::string lines(std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& t : texts) out += t + "\r\n";
    return out;
}
