/*
 * Builds the opening grids, 2 by 2 and 3 by 1, with no cell written.
 */
#include "engine/job/Tables.h"

namespace kwgen {

TextGrid folder_table::Make() {
    return TextGrid(kColumnCount, kFirstRow + 1, kFirstRow);
}

TextGrid result_table::Make() {
    return TextGrid(kColumnCount, kFirstRow, 0);
}

}  // namespace kwgen
