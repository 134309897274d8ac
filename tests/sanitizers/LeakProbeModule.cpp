// A module the leak probe loads, as the program loads its browser plug-in: its static constructor
// loses a table of 45 bytes.
#include <cstdlib>
#include <cstring>

namespace {

struct Table {
    Table()
    {
        entries = static_cast<char *>(std::malloc(45));
        std::memset(entries, 1, 45);
        entries = nullptr;
    }
    char *entries;
};

Table g_table;

} // namespace
