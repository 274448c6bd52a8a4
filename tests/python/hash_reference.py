"""Independent references for the module's fixed hashes.

CPython's own bytes hash is SipHash-1-3, and with PYTHONHASHSEED=0 both of its keys are zero
(-1 becoming -2), so a fresh interpreter hashing a byte string gives exactly the number the
library must produce for that encoding."""
import os
import subprocess
import sys


def siphash13_zero_key(payloads):
    code = "import sys; print(*[hash(bytes.fromhex(h)) for h in sys.argv[1:]])"
    out = subprocess.run([sys.executable, "-c", code, *[bytes(p).hex() for p in payloads]],
                         env={"PYTHONHASHSEED": "0"}, capture_output=True, text=True, check=True)
    return [int(v) for v in out.stdout.split()]


def printed_by_fresh_interpreters(code, seeds=(1, 2)):
    """What `code` prints in interpreters started with different str-hash seeds."""
    def environment(seed):  # the caller's environment, so preloaded libraries carry over
        return {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path), "PYTHONHASHSEED": str(seed)}
    return {subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True,
                           env=environment(seed)).stdout
            for seed in seeds}
