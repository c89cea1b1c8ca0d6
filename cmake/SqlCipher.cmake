# The database engine: SQLCipher (SQLite with page encryption) built from its amalgamation into a
# static library, with the system's libcrypto for the cipher. scripts/fetch-engine.sh (called by
# scripts/setup.sh) puts the source into VEL_SQLCIPHER_DIR; it is never part of the repository.
# The one C file compiles once and ccache keeps it.
set(VEL_SQLCIPHER_DIR ${CMAKE_SOURCE_DIR}/third_party/sqlcipher CACHE PATH
    "Folder holding the SQLCipher amalgamation (sqlite3.c, include/sqlcipher/sqlite3.h)")
if(NOT EXISTS ${VEL_SQLCIPHER_DIR}/sqlite3.c OR NOT EXISTS ${VEL_SQLCIPHER_DIR}/include/sqlcipher/sqlite3.h)
  message(FATAL_ERROR "The database engine's source is missing: no sqlite3.c and include/sqlcipher/sqlite3.h "
                      "in ${VEL_SQLCIPHER_DIR}. Run scripts/fetch-engine.sh (scripts/setup.sh does) first.")
endif()

find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)

add_library(vel_sqlcipher STATIC ${VEL_SQLCIPHER_DIR}/sqlite3.c)
set_target_properties(vel_sqlcipher PROPERTIES AUTOMOC OFF)
target_include_directories(vel_sqlcipher SYSTEM PUBLIC ${VEL_SQLCIPHER_DIR}/include)
# The header declares the key functions only with SQLITE_HAS_CODEC.
target_compile_definitions(vel_sqlcipher PUBLIC SQLITE_HAS_CODEC=1)
target_compile_definitions(vel_sqlcipher PRIVATE
  SQLCIPHER_CRYPTO_OPENSSL
  SQLITE_TEMP_STORE=2            # temporary tables and indexes in memory, never unencrypted on disk
  SQLITE_THREADSAFE=1
  SQLITE_ENABLE_FTS3             # the search indexes (fts4 tables)
  SQLITE_ENABLE_FTS4
  SQLITE_ENABLE_FTS3_PARENTHESIS
  SQLITE_ENABLE_COLUMN_METADATA
  SQLITE_SECURE_DELETE           # freed pages are zeroed, as before
  SQLITE_DQS=0                   # a double-quoted word is a name, never a text
  SQLITE_OMIT_LOAD_EXTENSION
  HAVE_USLEEP=1
  NDEBUG)
# The engine's own code: optimised in every build, no warnings of ours, no debug information
# (a 9 MB file), and, as a system library would be, not instrumented by a sanitizer build
# (scripts/sanitize.sh).
target_compile_options(vel_sqlcipher PRIVATE -w -O2 -g0 -fno-sanitize=all)
target_link_libraries(vel_sqlcipher PRIVATE OpenSSL::Crypto Threads::Threads m)
