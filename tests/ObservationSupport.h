#pragma once
// What the tests of the observation readers share.
#include "ObservationFile.h"

#include <string>

// The fault a reader reports of a file, as "LINE: message"; "no error" when
// it reads.
inline std::string ErrorOf(const std::string& text, const ObservationOptions& options = {})
{
    try {
        ReadObservations(text, options);
    } catch (const InputError& e) {
        return std::to_string(e.Line()) + ": " + e.what();
    }
    return "no error";
}
