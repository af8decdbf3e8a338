// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of a status call: a C++ program that prints one line and ends.
#include <iostream>

int main() {
    std::cout << "\xE2\x97\x8B heute 00:00:00\n";
    return 0;
}
