// Loads the project's database definition, demo data and demo hall plan into
// the database named by a libpq connection string (the run command's step
// after the private cluster starts).
#include "demodb/demo_db.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s CONNECTION-STRING [HALL-FOLDER]\n", argv[0]);
        return 2;
    }
    try {
        rudivi::testing::LoadDemoData(argv[1], argc == 3 ? argv[2] : rudivi::testing::DemoHallFolder());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
