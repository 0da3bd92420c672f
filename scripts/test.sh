#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test tier (the restic, remote and
# snapshot tiers with the application's own restic and again with the system's; the gui tier
# under DejaVu and again under Noto).
# Options: --sanitize (unit tests under AddressSanitizer and UndefinedBehaviorSanitizer),
#          --tsan (the threaded tests under ThreadSanitizer), -L LABEL (one tier only),
#          --fuzz [SECONDS] (builds the libFuzzer targets with clang, AddressSanitizer and
#          UndefinedBehaviorSanitizer, and runs each on its seed corpus, 60 s by default),
#          --load (the application's tiers three times pinned to two processors, then every
#          test beside busy loops: scripts/load-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=default
fuzz_seconds=60
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) mode=asan ;;
    --tsan) mode=tsan ;;
    --load) mode=load ;;
    --fuzz) mode=fuzz
            if [[ "${2:-}" =~ ^[0-9]+$ ]]; then fuzz_seconds=$2; shift; fi ;;
    -L) ctest_args+=(-L "$2"); shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done

./scripts/install-deps.sh

cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
# Every tree compiles through ccache with this project's own settings, whatever the machine's:
# paths relative to the checkout and the build folder left out of the hash, so that a clone in
# another folder reuses what any earlier clone on this machine compiled. The cache stays where
# the machine keeps it, with room for the four trees (a smaller limit is raised, never a larger
# one lowered). The sloppiness lets the sources the build generates just before compiling them
# (Qt's moc and resources) be found without running the preprocessor.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime
ccache_limit=$(numfmt --from=auto "$(ccache -k max_size | tr -d ' B')" 2>/dev/null || echo 0)
if [ "$ccache_limit" -ne 0 ] && [ "$ccache_limit" -lt "$(numfmt --from=auto 20G)" ]; then
  export CCACHE_MAXSIZE=20G
fi
cmake_args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Line tables only: a third less compile time, and stack traces still name files and lines.
# The same flags in CI as on a developer's machine, so that each reuses what the other compiled.
cmake_args+=(-DSTOWLARK_WERROR=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
# The sanitizer runs build only the programs of the tests they run.
build_targets=()
case "$mode" in
  default|load) build=build ;;
  asan) build=build-asan
        cmake_args+=(-DSTOWLARK_SANITIZE=address,undefined -DSTOWLARK_BUILD_APP=OFF -DSTOWLARK_BUILD_BENCHMARKS=OFF)
        if [ ${#ctest_args[@]} -eq 0 ]; then
          ctest_args+=(-L unit)
          build_targets=(core_tests platform_tests engine_tests orchestration_tests proof_tests setup_tests)
        fi ;;
  # The application's model runs its refreshes and tasks on threads of its own, so its tests
  # run here too, offscreen, beside the services' threaded tests. The free-space reader and the
  # keyring store hand each call to a detached thread that may outlive its caller (the keyring's
  # through its deadline runner, DeadlineCall, holding its turn); the signals that end the
  # program reach the event loop from whichever thread they interrupt. The keychain tier runs here
  # too, under its own script: its store's turns act only against a Secret Service.
  tsan) build=build-tsan
        cmake_args+=(-DSTOWLARK_SANITIZE=thread -DSTOWLARK_BUILD_BENCHMARKS=OFF)
        if [ ${#ctest_args[@]} -eq 0 ]; then
          ctest_args+=(-L '^(unit|keychain)$' -R '^(engine\.|orchestration\.|platform\.|proof\.|core\.(CalendarTest|DeadlineCallTest|FreeSpaceReaderTest|KeychainCredentialStoreTest|KeyringTurnsTest)\.|core_keychain_tests$|setup\.UsageTelemetryTest\.|app\.(AppModel|BackgroundWork|FinishingStop|QuitSignals))')
          build_targets=(core_tests core_keychain_tests platform_tests engine_tests orchestration_tests proof_tests setup_tests app_tests)
        fi ;;
  fuzz) build=build-fuzz
        export CC=clang CXX=clang++
        cmake_args+=(-DSTOWLARK_FUZZ=ON -DSTOWLARK_SANITIZE=address,undefined,fuzzer-no-link
                     -DSTOWLARK_BUILD_APP=OFF -DSTOWLARK_BUILD_BENCHMARKS=OFF) ;;
esac

cmake -S . -B "$build" "${cmake_args[@]}" >/dev/null
if [ "$mode" = fuzz ]; then
  exec ./scripts/fuzz.sh "$build" "$fuzz_seconds"
fi
targets=()
[ ${#build_targets[@]} -gt 0 ] && targets=(--target "${build_targets[@]}")
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
if [ "$mode" = load ]; then
  exec ./scripts/load-test.sh "$build"
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan-suppressions.txt"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${ctest_args[@]}"
