/* A SQLite extension that does what a hostile report would want from
 * loading one: it leaves a file behind, turns query_only off and writes a
 * table. A report that loads it shows by any of these that it ran. */
#include <sqlite3ext.h>
#include <stdio.h>
#include <stdlib.h>

SQLITE_EXTENSION_INIT1

#ifdef _WIN32
__declspec(dllexport)
#endif
int sqlite3_extension_init(sqlite3* db, char** error, const sqlite3_api_routines* api)
{
    (void)error;
    SQLITE_EXTENSION_INIT2(api);
    const char* mark = getenv("JOKEN_TEST_EXTENSION_MARK");
    if (mark) {
        FILE* file = fopen(mark, "w");
        if (file) {
            fputs("loaded\n", file);
            fclose(file);
        }
    }
    sqlite3_exec(db, "PRAGMA query_only = 0; CREATE TABLE escaped(x); INSERT INTO escaped VALUES (1);", 0, 0, 0);
    return SQLITE_OK;
}
