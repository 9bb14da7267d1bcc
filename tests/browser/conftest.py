"""JupyterLab in headless Chromium, driven by Playwright.

Session fixtures start one JupyterLab server (the virtual environment's, on a
free loopback port with a random token, serving a temporary folder) and one
Chromium with a fresh profile. Each test gets a page; `lab_notebook` writes a
notebook into the served folder, opens it and offers the few actions the
tests need (run a cell, read a cell's source, wait for kernel output).

Console errors of every page are collected in `console_errors`. A screenshot
of each test's page is written to tests/browser/screenshots/.

By default the kernel runs this checkout's package and JupyterLab loads this
checkout's built extension (morvantis/labextension) when there is one. With
MVX_LAB_VENV set to a virtual environment, the server, its kernel, the package
and the extension all come from that environment's installation instead.

Every wait polls for the condition it needs (Playwright's `expect` and
`wait_for`, `wait_until` for conditions read in Python, `LabNotebook.settle`
for the kernel); none sleeps for a fixed time. Waits for work that takes as
long as the machine's load makes it (a kernel restart, Run All, views and
figures built in the background) use `wait_while_working`: they fail once the
notebook has shown no sign of work for a long time, not at a fixed deadline.
"""

import json
import os
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request
from pathlib import Path
from urllib.parse import urlsplit

import pytest

CHROMIUM = "/usr/bin/chromium"
CHROMIUM_ARGS = [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
]
REPO_ROOT = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent
# A virtual environment with morvantis installed, to test that installation.
LAB_VENV = os.environ.get("MVX_LAB_VENV")
# A run against an installation (the install test's, while the checkout's own
# browser tests may run beside it) keeps its screenshots in a folder of its own.
SCREENSHOTS = HERE / "screenshots" / (f"installed-{Path(LAB_VENV).name}" if LAB_VENV else "")
SERVER_START_TIMEOUT = 90
KERNEL_TIMEOUT = 60_000  # ms
# How long `wait_while_working` waits without any sign of work (ms).
STALL_TIMEOUT = 120_000
# However busy the notebook stays, such a wait ends after this many times its
# stall timeout: work that never ends is a fault too.
WORK_LIMIT_FACTOR = 10

try:
    import playwright.sync_api  # noqa: F401

    _PLAYWRIGHT_MISSING = None
except ImportError as error:  # pragma: no cover - depends on the environment
    _PLAYWRIGHT_MISSING = f"Playwright for Python is not installed ({error})"


def _skip_reason():
    if not os.path.exists(CHROMIUM):
        return (
            f"browser tests need Debian's Chromium at {CHROMIUM} "
            "(apt-get install chromium)"
        )
    return _PLAYWRIGHT_MISSING


def pytest_collection_modifyitems(config, items):
    reason = _skip_reason()
    if reason is None:
        return
    marker = pytest.mark.skip(reason=reason)
    for item in items:
        if HERE in Path(str(item.fspath)).resolve().parents:
            item.add_marker(marker)


# --------------------------------------------------------------------------
# JupyterLab server
# --------------------------------------------------------------------------


def _free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def _jupyter_command():
    if LAB_VENV:
        return [str(Path(LAB_VENV) / "bin" / "jupyter")]
    beside_python = Path(sys.executable).parent / "jupyter"
    if beside_python.exists():
        return [str(beside_python)]
    return [str(REPO_ROOT / ".venv" / "bin" / "jupyter")]


def _write_quiet_lab_settings(config_dir, settings_dir):
    # No update check, no news feed, no extension catalogue, no prompts.
    (config_dir / "jupyter_lab_config.py").write_text(
        "c.LabApp.news_url = None\n"
        "c.LabApp.check_for_updates_class = 'jupyterlab.NeverCheckForUpdate'\n"
        "c.LabApp.extension_manager = 'readonly'\n"
        # window.jupyterapp, for LabNotebook.settle's round trip to the kernel.
        "c.LabApp.expose_app_in_browser = True\n"
    )
    notification = settings_dir / "@jupyterlab" / "apputils-extension"
    notification.mkdir(parents=True, exist_ok=True)
    (notification / "notification.jupyterlab-settings").write_text(
        json.dumps({"checkForUpdates": False, "fetchNews": "false"})
    )


def _wait_until_ready(process, url, token, log_path):
    deadline = time.monotonic() + SERVER_START_TIMEOUT
    status_url = f"{url}/api/status?token={token}"
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(
                f"JupyterLab exited with {process.returncode}:\n"
                + log_path.read_text()[-4000:]
            )
        try:
            with urllib.request.urlopen(status_url, timeout=2) as response:
                if response.status == 200:
                    return
        except (urllib.error.URLError, ConnectionError, TimeoutError):
            pass
        time.sleep(0.25)  # the polling interval: no page to wait on yet
    raise RuntimeError(
        f"JupyterLab did not answer within {SERVER_START_TIMEOUT} s:\n"
        + log_path.read_text()[-4000:]
    )


def _stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)
    # Kernels that the server started live in its process group.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


# The server logs of this run; their error lines are printed at the end.
_SERVER_LOGS = []


def _server_log_lines():
    """(path, lines) of each server log of this run that can be read."""
    for log_path in _SERVER_LOGS:
        try:
            yield log_path, log_path.read_text(errors="replace").splitlines()
        except OSError:
            continue


def pytest_terminal_summary(terminalreporter):
    for log_path, lines in _server_log_lines():
        errors = [index for index, line in enumerate(lines) if line.startswith("[E ") or " 500 " in line]
        if errors:
            terminalreporter.section(f"JupyterLab server errors ({log_path.name})")
            for index in errors[:20]:
                terminalreporter.write_line("\n".join(lines[index:index + 15]))


@pytest.fixture(scope="session")
def jupyter_lab(tmp_path_factory):
    """A running JupyterLab: yields (url, token, notebook_dir)."""
    reason = _skip_reason()
    if reason:
        pytest.skip(reason)

    base = tmp_path_factory.mktemp("lab")
    notebook_dir = base / "notebooks"
    config_dir = base / "config"
    settings_dir = base / "lab-settings"
    for folder in (notebook_dir, config_dir, settings_dir):
        folder.mkdir()
    _write_quiet_lab_settings(config_dir, settings_dir)

    token = secrets.token_hex(24)

    env = dict(os.environ)
    if not LAB_VENV:
        # The kernel runs this checkout's package with the environment's
        # Python, and JupyterLab loads this checkout's extension: the user
        # data directory comes before the environment's in its search path.
        env["PYTHONPATH"] = os.pathsep.join(
            p for p in (str(REPO_ROOT), env.get("PYTHONPATH", "")) if p
        )
        built = REPO_ROOT / "morvantis" / "labextension"
        if (built / "package.json").exists():
            (base / "data" / "labextensions").mkdir(parents=True)
            (base / "data" / "labextensions" / "morvantis").symlink_to(built)
            # Inside a virtual environment its own folders come first unless
            # told otherwise, and a copy installed there would win.
            env["JUPYTER_PREFER_ENV_PATH"] = "0"
    else:
        env.pop("PYTHONPATH", None)
    env.update(
        JUPYTER_CONFIG_DIR=str(config_dir),
        JUPYTER_DATA_DIR=str(base / "data"),
        JUPYTER_RUNTIME_DIR=str(base / "runtime"),
        JUPYTERLAB_SETTINGS_DIR=str(settings_dir),
        JUPYTERLAB_WORKSPACES_DIR=str(base / "workspaces"),
        IPYTHONDIR=str(base / "ipython"),
        JUPYTER_PLATFORM_DIRS="1",
    )
    # The port is free when chosen but not reserved: another program (a test
    # run beside this one) may take it before the server binds it. Then the
    # server ends at once, saying so, and it is started again on another port.
    for attempt in range(1, 4):
        port = _free_loopback_port()
        url = f"http://127.0.0.1:{port}"
        command = _jupyter_command() + [
            "lab",
            "--no-browser",
            f"--IdentityProvider.token={token}",
            f"--port={port}",
            "--ServerApp.port_retries=0",
            "--ServerApp.ip=127.0.0.1",
            f"--notebook-dir={notebook_dir}",
        ]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            command.append("--allow-root")
        log_path = base / f"jupyterlab-{attempt}.log" if attempt > 1 else base / "jupyterlab.log"
        _SERVER_LOGS.append(log_path)
        with open(log_path, "wb") as log:
            process = subprocess.Popen(
                command,
                cwd=str(notebook_dir),
                env=env,
                stdin=subprocess.DEVNULL,
                stdout=log,
                stderr=subprocess.STDOUT,
                start_new_session=True,
            )
        try:
            _wait_until_ready(process, url, token, log_path)
            break
        except RuntimeError:
            _stop(process)
            if attempt == 3 or "already in use" not in log_path.read_text(errors="replace"):
                raise
    try:
        yield url, token, notebook_dir
    finally:
        _stop(process)


@pytest.fixture(autouse=True)
def _shut_down_kernels_after_test(request):
    """Each test leaves no kernel running: a page of JupyterLab connects to
    every running kernel, and idle kernels of earlier tests would add up."""
    yield
    if "jupyter_lab" not in request.fixturenames:
        return
    url, token, _notebook_dir = request.getfixturevalue("jupyter_lab")
    headers = {"Authorization": f"token {token}"}
    try:
        with urllib.request.urlopen(urllib.request.Request(f"{url}/api/kernels", headers=headers), timeout=30) as answer:
            kernels = json.load(answer)
        for kernel in kernels:
            request_ = urllib.request.Request(f"{url}/api/kernels/{kernel['id']}", headers=headers, method="DELETE")
            urllib.request.urlopen(request_, timeout=60).close()
    except (urllib.error.URLError, OSError, ValueError) as error:
        print(f"could not shut the test's kernels down: {error}")


# --------------------------------------------------------------------------
# Chromium through Playwright
# --------------------------------------------------------------------------


@pytest.fixture(scope="session")
def browser_context(tmp_path_factory):
    reason = _skip_reason()
    if reason:
        pytest.skip(reason)
    from playwright.sync_api import sync_playwright

    profile = tmp_path_factory.mktemp("chromium-profile")
    with sync_playwright() as playwright:
        context = playwright.chromium.launch_persistent_context(
            str(profile),
            executable_path=CHROMIUM,
            headless=True,
            args=CHROMIUM_ARGS,
            viewport={"width": 1400, "height": 1000},
        )
        try:
            yield context
        finally:
            context.close()


# Shared modules of the extensions that do not match what the page loaded: a
# package built for another JupyterLab or ipywidgets. The one line that the
# grid's extension logs and renders with all the same is allowed, by its text.
VERSION_WARNING = "Unsatisfied version"
ALLOWED_VERSION_WARNINGS = {
    "Unsatisfied version 0.6.1 from bqplot of shared singleton module bqplot (required ~0.5)",
    # The pinned plotly's extension was built for JupyterLab 3; its figures render all the same.
    "Unsatisfied version 2.7.1 from @jupyterlab/application-top of shared singleton module @lumino/widgets (required ^1.37.2)",
    # The same, as the newest JupyterLab 4 words it (the install test's second environment).
    "Unsatisfied version 2.8.0 from CORE_FEDERATION of shared singleton module @lumino/widgets (required ^1.37.2)",
}


def is_version_warning(text):
    return VERSION_WARNING in text and text not in ALLOWED_VERSION_WARNINGS


@pytest.fixture
def console_errors():
    """Console errors, uncaught exceptions and version warnings of the test's page."""
    return []


# The server answers its kernel list with 500 when the list is asked for while
# a kernel is still starting (the new kernel has no last activity yet); its log
# shows the KeyError. JupyterLab asks again a moment later and the user sees
# nothing, so that one answer is not held against the page: only when the
# server's log names this very request with that fault.
def _server_listing_race(url):
    parts = urlsplit(url)
    if parts.path != "/api/kernels":
        return False
    request_line = f"Uncaught exception GET /api/kernels?{parts.query} "
    for _log_path, lines in _server_log_lines():
        for index, line in enumerate(lines):
            if request_line in line:
                return any("KeyError: 'last_activity'" in later for later in lines[index:index + 60])
    return False


def _console_message(console_errors, message):
    if message.type == "error" or is_version_warning(message.text):
        if message.text.startswith("Failed to load resource") and _server_listing_race(
            (message.location or {}).get("url", "")
        ):
            return
        console_errors.append(message.text)


def _failed_response(console_errors, response):
    if response.status >= 500 and not _server_listing_race(response.url):
        console_errors.append(f"server error {response.status}: {response.request.method} {response.url}")


@pytest.fixture
def page(browser_context, console_errors, request):
    page = browser_context.new_page()
    page.on("console", lambda message: _console_message(console_errors, message))
    page.on("pageerror", lambda error: console_errors.append(f"uncaught: {error}"))
    # The console names no address for a failed request: keep it beside.
    page.on("response", lambda response: _failed_response(console_errors, response))
    try:
        yield page
        # Also for the tests that do not look at the console themselves.
        warnings = [text for text in console_errors if is_version_warning(text)]
        assert warnings == [], "the page loaded mismatched shared modules:\n" + "\n".join(warnings)
    finally:
        SCREENSHOTS.mkdir(parents=True, exist_ok=True)
        name = re.sub(r"[^A-Za-z0-9_.-]+", "_", request.node.name)
        try:
            page.screenshot(path=str(SCREENSHOTS / f"{name}.png"), full_page=True)
        except Exception:  # the page may already be gone after a failure
            pass
        page.close()


# --------------------------------------------------------------------------
# Driving a notebook
# --------------------------------------------------------------------------


def wait_until(page, condition, timeout=15_000, message="condition never held"):
    """Poll `condition`, a check that reads the page from Python, until it
    holds (for conditions that a locator's `expect` cannot state)."""
    deadline = time.monotonic() + timeout / 1000
    while not condition():
        assert time.monotonic() < deadline, message
        page.wait_for_timeout(50)  # the polling interval


# Signs of work in the current notebook, as counters kept in the page: the
# messages of its kernel that reach the page (a status change, an output, a
# widget's update from a thread of the kernel) and the changes to its cells'
# nodes and texts (outputs, views and figures being drawn). Installed once per
# notebook panel; reads [kernel messages, changes], or null without a notebook.
_ACTIVITY = """() => {
  const panel = window.jupyterapp && window.jupyterapp.shell.currentWidget;
  if (!panel || !panel.sessionContext || !panel.content) {
    return null;
  }
  let activity = panel.morvantisTestActivity;
  if (!activity) {
    activity = panel.morvantisTestActivity = {kernel: 0, changes: 0};
    const session = panel.sessionContext;
    const counted = () => { activity.kernel += 1; };
    session.iopubMessage.connect(counted);
    session.statusChanged.connect(counted);
    session.connectionStatusChanged.connect(counted);
    new MutationObserver(records => { activity.changes += records.length; }).observe(
      panel.content.node, {childList: true, characterData: true, subtree: true});
  }
  return [activity.kernel, activity.changes];
}"""


def wait_while_working(page, condition, stall_timeout=STALL_TIMEOUT, message="condition never held"):
    """Poll `condition`, a check read from Python, until it holds, for work
    whose length scales with the machine's load: a kernel restart, running
    all cells, views and figures built in the kernel's background threads and
    drawn by the page.

    There is no fixed deadline: the wait goes on while the current notebook
    shows work (a message of its kernel reaches the page, or its cells' nodes
    or texts change), and fails once it has shown none for `stall_timeout`
    ms, as a hang does; or when the work goes on for WORK_LIMIT_FACTOR times
    `stall_timeout`."""
    started = last_change = time.monotonic()
    limit = started + WORK_LIMIT_FACTOR * stall_timeout / 1000
    activity = None
    while not condition():
        now = time.monotonic()
        seen = page.evaluate(_ACTIVITY)
        if seen != activity:
            activity, last_change = seen, now
        assert now - last_change < stall_timeout / 1000, (
            f"{message}: no sign of work in the notebook for {stall_timeout / 1000:.0f} s "
            f"(waited {now - started:.0f} s in all)"
        )
        assert now < limit, f"{message}: the notebook was still at work after {now - started:.0f} s"
        page.wait_for_timeout(100)  # the polling interval


# Resolves once the kernel has handled every message the page sent before and
# its answers have reached the page: an empty, silent execution is queued behind
# them, and `done` waits for its reply and its idle status. Twice, because the
# widget manager holds back a model's next update until the previous one is
# answered.
_KERNEL_ROUND_TRIP = """async () => {
  const panel = window.jupyterapp.shell.currentWidget;
  const kernel = panel.sessionContext.session.kernel;
  for (let i = 0; i < 2; i++) {
    await kernel.requestExecute({code: '', silent: true, store_history: false}).done;
  }
  await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
}"""


class LabNotebook:
    """One notebook opened in JupyterLab, with its kernel ready."""

    def __init__(self, page, url, token, path):
        self.page = page
        self.url = url
        self.token = token
        self.path = path

    # -- cells ---------------------------------------------------------------

    def cell(self, index):
        return self.page.locator(".jp-NotebookPanel:not(.lm-mod-hidden) .jp-Cell").nth(index)

    def source(self, index):
        """The text in a cell's editor."""
        lines = self.cell(index).locator(".cm-content .cm-line")
        return "\n".join(lines.all_inner_texts()).replace("\u200b", "")

    def wait_for_source(self, index, expected, timeout=10_000):
        """Wait until a cell's editor holds `expected`."""
        wait_until(self.page, lambda: self.source(index) == expected, timeout,
                   f"cell {index} never held {expected!r}: {self.source(index)!r}")

    def prompt(self, index):
        return self.cell(index).locator(".jp-InputPrompt").inner_text().strip()

    def output(self, index):
        # The cell's own output area: a widget that shows outputs (an Output
        # widget) has output areas of its own inside it.
        return self.cell(index).locator(".jp-Cell-outputArea")

    def run(self, index, timeout=KERNEL_TIMEOUT):
        """Run one cell and wait until the kernel has finished it."""
        from playwright.sync_api import expect

        prompt = self.cell(index).locator(".jp-InputPrompt")
        deadline = time.monotonic() + timeout / 1000
        before = self.start(index, timeout)
        # Finished: a number in the prompt, other than the one before the run.
        finished = re.compile(rf"^(?!{re.escape(before)}$)\[\d+\]:$")
        remaining = max(1_000, int((deadline - time.monotonic()) * 1000))
        try:
            expect(prompt).to_have_text(finished, timeout=remaining)
        except AssertionError:
            raise AssertionError(
                f"cell {index} did not finish running (prompt {self.prompt(index)!r})"
            ) from None
        self.wait_idle(timeout)

    def start(self, index, timeout=KERNEL_TIMEOUT):
        """Run one cell without waiting for its end: returns, once the run is
        queued, the cell's prompt from before the run."""
        from playwright.sync_api import expect

        prompt = self.cell(index).locator(".jp-InputPrompt")
        before = self.prompt(index)
        deadline = time.monotonic() + timeout / 1000
        while True:
            # A key press can get lost while JupyterLab moves the focus; the
            # prompt turns to "[*]:" as soon as the run is queued, so pressing
            # again while it has not changed cannot run the cell twice.
            prompt.click()
            self.page.keyboard.press("Control+Enter")
            try:
                expect(prompt).not_to_have_text(before, timeout=5_000)
                break
            except AssertionError:
                if time.monotonic() > deadline:
                    raise AssertionError(f"cell {index} did not start running")
        return before

    def wait_idle(self, timeout=KERNEL_TIMEOUT):
        """Wait until the notebook's kernel is connected and idle."""
        self.page.locator(".jp-StatusBar-TextItem", has_text="| Idle").first.wait_for(
            timeout=timeout
        )

    def wait_until(self, condition, timeout=15_000):
        """Poll `condition` (read from Python) until it holds."""
        wait_until(self.page, condition, timeout)

    def wait_while_working(self, condition, stall_timeout=STALL_TIMEOUT, message="condition never held"):
        """Poll `condition` (read from Python) until it holds, as long as
        the notebook shows work (see `wait_while_working`)."""
        wait_while_working(self.page, condition, stall_timeout, message)

    def settle(self):
        """Wait until the kernel has answered everything the page sent it (a
        widget's change, say) and the page has received those answers."""
        self.page.evaluate(_KERNEL_ROUND_TRIP)
        self.wait_idle()

    def run_until_output(self, index, predicate, timeout=20_000):
        """Run a cell again and again until its text output satisfies
        `predicate`; returns that output."""
        deadline = time.monotonic() + timeout / 1000
        text = None
        while time.monotonic() < deadline:
            self.run(index)
            text = self.output(index).inner_text().strip()
            if predicate(text):
                return text
            # Whatever the page still had to send the kernel is handled
            # before the next run.
            self.settle()
        raise AssertionError(f"output of cell {index} never matched; last: {text!r}")

    def menu(self, top, item):
        """Click `item` of the main menu `top` (for example "Edit")."""
        self.page.locator(".lm-MenuBar-itemLabel", has_text=top).first.click()
        self.page.locator(".lm-Menu-itemLabel", has_text=item).first.click()

    def screenshot(self, name):
        SCREENSHOTS.mkdir(parents=True, exist_ok=True)
        self.page.screenshot(path=str(SCREENSHOTS / f"{name}.png"), full_page=True)

    def readme_screenshot(self, locator):
        """The README's picture of the interface: `make screenshot` sets
        MVX_README_SCREENSHOT to where it goes; other runs skip it."""
        path = os.environ.get("MVX_README_SCREENSHOT")
        if path:
            # An output holds the output areas of its widgets too: the outermost.
            locator = locator.first
            locator.scroll_into_view_if_needed()
            locator.screenshot(path=path)


@pytest.fixture
def lab_notebook(jupyter_lab, page, request):
    """Open a new notebook holding the given code cells:
    `lab_notebook([code, ...])` -> LabNotebook (the kernel is idle)."""
    url, token, notebook_dir = jupyter_lab

    def open_notebook(cells):
        import nbformat

        name = re.sub(r"[^A-Za-z0-9_]+", "_", request.node.name) + ".ipynb"
        notebook = nbformat.v4.new_notebook()
        notebook.metadata["kernelspec"] = {
            "name": "python3",
            "display_name": "Python 3 (ipykernel)",
            "language": "python",
        }
        notebook.cells = [nbformat.v4.new_code_cell(code) for code in cells]
        nbformat.write(notebook, str(notebook_dir / name))

        page.goto(f"{url}/lab/tree/{name}?reset&token={token}")
        lab = LabNotebook(page, url, token, notebook_dir / name)
        lab.cell(0).wait_for(timeout=KERNEL_TIMEOUT)
        lab.wait_idle()
        return lab

    return open_notebook


def pytest_configure(config):
    # Keep only the screenshots of this run, once before any test. The folders
    # of the runs against an installation are theirs to clean (one may be
    # running meanwhile).
    if not SCREENSHOTS.exists():
        return
    for path in SCREENSHOTS.iterdir():
        if path.is_dir() and path.name.startswith("installed-"):
            continue
        if path.is_dir():
            shutil.rmtree(path, ignore_errors=True)
        else:
            path.unlink(missing_ok=True)
