"""The first module that the score workers' fork server loads (see
``scoring``).

The server starts with SIGINT blocked. Loaded first, this module makes the
server ignore SIGINT and unblocks it: the server keeps the handlers it had
before its loop for the workers it forks, so they ignore SIGINT from their
first instruction on, and an interrupt of the kernel (which reaches its whole
process group) is the kernel's to handle. Where SIGINT is not blocked (any
other process that imports it) the module changes nothing.
"""

import signal
import threading

if (hasattr(signal, "pthread_sigmask") and threading.current_thread() is threading.main_thread()
        and signal.SIGINT in signal.pthread_sigmask(signal.SIG_BLOCK, ())):
    # A SIGINT that came while it was blocked is discarded with the handler.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, (signal.SIGINT,))
