#!/bin/sh
# check_test_tools.sh <run_qt_test.sh> <check_case_names.cmake> <cmake>
# The two tools between the test programs and ctest, run on stand-in programs: a skipped row
# is shown as skipped and a failure never is; case names that change or are bare numbers are
# refused, names made of values are not.
run_qt_test=$1
check_case_names=$2
cmake=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

# A Qt Test stand-in: "$@" as Qt Test gets it (-o -,txt -o <log>,tap); writes a TAP line with
# or without a skip and ends as FAKE_END says (a status or "crash").
cat >"$work/qt.sh" <<'FAKE'
#!/bin/sh
log=${4%,tap}
if [ "$FAKE_SKIP" = yes ]; then echo "ok 1 - row(a) # SKIP not here" >"$log"; else echo "ok 1 - row(a)" >"$log"; fi
[ "$FAKE_END" = crash ] && kill -SEGV $$
exit "$FAKE_END"
FAKE
chmod +x "$work/qt.sh"

expect_qt() {  # <what> <skip> <end> <passed|skipped|failed>
    FAKE_SKIP=$2 FAKE_END=$3 "$run_qt_test" "$work/log.tap" "$work/qt.sh" >/dev/null 2>&1
    case $? in
    0) status=passed ;;
    77) status=skipped ;;
    *) status=failed ;;
    esac
    if [ "$status" != "$4" ]; then
        echo "FAIL: $1: reported as $status, not $4"
        failures=$((failures + 1))
    fi
}
expect_qt "all passed" no 0 passed
expect_qt "a row skipped" yes 0 skipped
expect_qt "a row skipped, another failed" yes 2 failed
expect_qt "77 rows failed" yes 77 failed
expect_qt "crashed after a skip" yes crash failed

# A GoogleTest stand-in listing FAKE_LIST (printf format; %s is a number that differs in each
# run, as a parameter's address would).
cat >"$work/gtest.sh" <<'FAKE'
#!/bin/sh
[ "$1" = --gtest_list_tests ] || exit 2
printf "$FAKE_LIST" "$$"
FAKE
chmod +x "$work/gtest.sh"

expect_names() {  # <what> <listing> <numbered allowed> <0 accepted, 1 refused>
    FAKE_LIST=$2 "$cmake" -DPROGRAM="$work/gtest.sh" -DNUMBERED="$3" -P "$check_case_names" \
        >/dev/null 2>&1
    status=$?
    [ "$status" -ne 0 ] && status=1
    if [ "$status" -ne "$4" ]; then
        echo "FAIL: $1: check ended with $status, not $4"
        failures=$((failures + 1))
    fi
}
plain='Suite.\n  Test\n'
expect_names "plain tests" "$plain" OFF 0
expect_names "named cases" "${plain}P/S.\n  T/Years  # GetParam() = %s\n  T/Mass\n" OFF 0
expect_names "values that are numbers" 'P/S.\n  T/0\n  T/1\n  T/5\n  T/Minus1\n' OFF 0
expect_names "numbered cases" 'P/S.\n  T/0  # GetParam() = %s\n  T/1\n  T/2\n' OFF 1
expect_names "numbered cases, allowed" 'P/S.\n  T/0\n  T/1\n' ON 0
expect_names "one numbered suite among named" 'P/S.\n  T/a\nQ/S.\n  T/0\n' OFF 1
expect_names "names that change" 'P/S.\n  T/at%s\n' ON 1

[ "$failures" -eq 0 ] && echo "test tools: all cases as expected"
exit "$failures"
