#!/usr/bin/env bash
# Prints, after a failed test run, the lines that say what failed (the failed checks with their
# places, sanitizer reports, crashes), so that they stand at the end of a long log.
#   scripts/failed-summary.sh <build folder>
log="${1:?build folder}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
echo "==== what failed ===="
grep -a -n -A2 -E '^FAIL!|ERROR: AddressSanitizer|runtime error:|Received signal|Subprocess aborted|Test timeout' "$log" | head -200
exit 0
