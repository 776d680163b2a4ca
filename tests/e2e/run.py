"""Runs every test_* function of the test_*.py files here (or those named on the command
line), each with a fresh desktop it makes itself, and prints one line per test and a total."""

import importlib.util
import os
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)


def load_tests(selected):
    tests = []
    for name in sorted(os.listdir(HERE)):
        if not (name.startswith("test_") and name.endswith(".py")):
            continue
        spec = importlib.util.spec_from_file_location(name[:-3], os.path.join(HERE, name))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for attr in sorted(vars(module)):
            fn = getattr(module, attr)
            if attr.startswith("test_") and callable(fn):
                full = f"{name[:-3]}.{attr}"
                if not selected or any(s in full for s in selected):
                    tests.append((full, fn))
    return tests


def main():
    passed = failed = 0
    for full, fn in load_tests(sys.argv[1:]):
        try:
            fn()
        except Exception as error:  # noqa: BLE001 - every failure is reported, not raised
            failed += 1
            print(f"FAIL {full}: {error}", flush=True)
            if os.environ.get("NUBBLY_E2E_VERBOSE"):
                traceback.print_exc()
        else:
            passed += 1
            print(f"PASS {full}", flush=True)
    print(f"{passed} passed, {failed} failed", flush=True)
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
