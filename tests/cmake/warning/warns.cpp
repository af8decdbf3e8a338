// SPDX-License-Identifier: GPL-3.0-or-later
// -Wshadow: the parameter hides the variable of the same name.
static int count = 0;

int counted(int count) {
    return count + 1;
}

int counted_twice() {
    return counted(count) + counted(count);
}
