# The harness itself: a case whose stderr differs from what it expects must fail, a case that
# matches must pass, and "..." must match a run of lines.
runner=$BUILD_DIR/tests/cli_case_runner
mkdir cases
printf 'echo one >&2; echo two >&2; exit 3\n' > cases/c.sh
printf '3\n' > cases/c.status
printf 'one\ntwo\n' > cases/c.stderr
"$runner" cases/c.sh "$BUILD_DIR" "$BUILD_DIR" >/dev/null 2>&1 && echo "exact match passes"
printf 'one\nthree\n' > cases/c.stderr
"$runner" cases/c.sh "$BUILD_DIR" "$BUILD_DIR" >/dev/null 2>&1 || echo "wrong stderr fails"
rm cases/c.stderr
printf 't*\n' > cases/c.stderr.glob
"$runner" cases/c.sh "$BUILD_DIR" "$BUILD_DIR" >/dev/null 2>&1 || echo "missing line fails"
printf '...\nt?o\n...\n' > cases/c.stderr.glob
"$runner" cases/c.sh "$BUILD_DIR" "$BUILD_DIR" >/dev/null 2>&1 && echo "run of lines matches"
printf '0\n' > cases/c.status
"$runner" cases/c.sh "$BUILD_DIR" "$BUILD_DIR" >/dev/null 2>&1 || echo "wrong status fails"
