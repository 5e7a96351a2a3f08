#pragma once
// Calculated-field blocks of the old layout files, packed layout lines and layout-text markers.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "convert/layout_state.h"

// What a calculated-field block announced, and whether memory ran out while it was read.
struct calculated_block {
    int16_t count = 0; // as the count line says; a negative count reads no record
    // A record or its expression could not be allocated: the reading stopped there, and the
    // records built so far stay in the list.
    bool out_of_memory = false;
};

// Each record and each expression copy that is not empty asks allocation_fails() first.
calculated_block read_calculated_fields(FILE* stream, std::vector<calculated_field>& list);
calculated_block read_report_calculated_fields(FILE* stream, std::vector<calculated_field>& list);
// Unpacks a layout line whose first character holds its leading blanks plus 33; the result is
// cut to 81 characters. Returns its length.
int expand_leading_blanks(std::string& dest, std::string_view src);
// Packs the leading blanks of a layout line into its first character. Returns the length of the
// text after the count character.
int compress_leading_blanks(std::string& dest, std::string_view src);
// Appends ch until text is n characters long; returns the length reached.
int pad_text(std::string& text, int n, char ch);
// !Date -> !D___, !Time2xx -> !T2__xx: the text keeps its length.
void normalise_markers(std::string& text);
