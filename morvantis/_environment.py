"""Process-wide flags of the running environment.

Code reads these through the module at every use (``_environment.FLAG``), so
they can be switched while the kernel runs, e.g. by the test suite.
"""

# Run work that normally goes to a background thread synchronously on the
# caller's thread, so that exceptions reach the caller (used by tests).
DEACTIVATE_ASYNC_CALLS = False

# Show full tracebacks in error windows instead of the short message.
SHOW_RAW_EXCEPTIONS = False
