#pragma once
// The texts of the interactive dialogue as the user must see them, written
// out here once for every test that drives the dialogue.

#include <string>

namespace railfix::testing {

inline const std::string kBanner =
    "Nodrel Digital Circuit/Library Conversion Utility\n"
    "-------------------------------------------------\n"
    "This utility converts pre-4.05 digital circuits and libraries to\n"
    "run on Nodrel versions 4.05 and later.  This conversion is necessary\n"
    "because of the addition of digital power and ground nodes to all\n"
    "digital primitive and stimulus devices.\n\n"
    "Enter the name of the circuit or library file you want to convert below.\n"
    "Library or Circuit Filename: ";

}  // namespace railfix::testing
