#!/bin/sh
# run_qt_test.sh <log> <Qt Test program> [arguments]
# Runs one Qt Test program for ctest, keeping a TAP copy of its report in <log>. Qt Test ends
# with 0 when some rows were skipped (QSKIP), which ctest would show as passed; this ends with
# 77 then, which ctest shows as skipped, so a green run says what it did not run. A failure
# stays a failure: only a run that failed nothing is reported as skipped.
log=$1
shift
rm -f "$log"
"$@" -o -,txt -o "$log",tap
status=$?
if [ "$status" -ne 0 ]; then
    [ "$status" -eq 77 ] && status=1
    exit "$status"
fi
if grep -q '^ok .* # SKIP' "$log"; then
    echo "Skipped, so reported to ctest as not run:" >&2
    sed -n 's/^ok [0-9]* - \(.* # SKIP.*\)/  \1/p' "$log" >&2
    exit 77
fi
exit 0
