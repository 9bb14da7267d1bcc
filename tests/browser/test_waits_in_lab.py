"""The browser tests' wait for work whose length scales with the machine's
load (`wait_while_working`): it goes on past its stall timeout while the
notebook works, and still fails when the kernel hangs."""

import time

import pytest

expect = pytest.importorskip("playwright.sync_api").expect

STALL = 10_000  # ms
# A cell that works for one and a half times the stall timeout, telling the
# page as it goes.
WORKING = f"""\
import time
for step in range({3 * STALL // 2 // 200}):
    print(step, flush=True)
    time.sleep(0.2)
print("finished")"""
# A cell that never ends and says nothing, as a deadlock.
HANGING = "import threading\nthreading.Event().wait()"


def test_a_wait_on_work_goes_on_while_the_kernel_works(lab_notebook):
    lab = lab_notebook([WORKING])
    started = time.monotonic()
    lab.start(0)
    output = lab.output(0)
    lab.wait_while_working(lambda: "finished" in output.inner_text(), stall_timeout=STALL)
    # Longer than the stall timeout: a fixed deadline of that length would have failed.
    assert time.monotonic() - started > 1.5 * STALL / 1000
    lab.wait_idle()


def test_a_wait_on_work_fails_when_the_kernel_hangs(lab_notebook):
    lab = lab_notebook([HANGING])
    lab.start(0)
    expect(lab.cell(0).locator(".jp-InputPrompt")).to_have_text("[*]:")
    started = time.monotonic()
    with pytest.raises(AssertionError, match="never finished: no sign of work in the notebook for 10 s"):
        lab.wait_while_working(lambda: False, stall_timeout=STALL, message="never finished")
    # A kernel that stays busy, silently, is no work the wait counts.
    assert STALL / 1000 <= time.monotonic() - started < 5 * STALL / 1000
