"""Whether a call releases the interpreter lock, shown without timing: by
the order of events."""

import sys
import threading


def released_during(call):
    """With a switch interval of 1000 s no thread is made to give up the
    lock: the main thread, woken by the worker just before its call, can run
    only if the call releases the lock; then it sees the call unfinished. A
    call that kept the lock would let it run only after the worker ended.
    The call must be long (0.1 s or more), so that a loaded machine that is
    slow to wake the main thread cannot let it end first."""
    calling = threading.Event()
    state = {"done": False}

    def worker():
        calling.set()
        call()
        state["done"] = True

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        t = threading.Thread(target=worker)
        t.start()
        calling.wait()
        seen_during_call = not state["done"]
        t.join()
    finally:
        sys.setswitchinterval(interval)
    return seen_during_call and state["done"]
