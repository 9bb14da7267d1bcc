"""Predictive power scores of many column pairs, over the machine's cores.

The score views (the predictors list, the pattern heatmap) score one pair of
columns after another with ppscore. ``score_pairs`` gives the same results,
in the same order, with the same progress calls, but hands the pairs whose
score fits a model to worker processes:

- the kernel prepares each pair itself (ppscore's label checks, its dropping
  of missing rows, its seeded sample of at most 5,000 rows, its choice of
  case), so a worker gets only the sample, and answers the pairs that need no
  model at once;
- the decision trees of ppscore draw their seeds from numpy's global random
  state, so the score of a pair depends on the draws of the pairs before it.
  The kernel scores the first model pair of a case itself and learns how
  many numbers one pair draws; from then on it gives every pair the state it
  would meet in the sequential run. Each worker reports the state it leaves,
  and a pair that drew otherwise makes the kernel score the pairs after it
  itself, one after another. The kernel's global state ends where the
  sequential run leaves it;
- the workers come from a fork server (a clean process started once, with
  ppscore loaded), never from a fork of the kernel with its threads, and never
  run the caller's ``__main__`` (a script without a main guard is not run
  again); the workers of a call (or of a view that scores target after
  target) are shut down when it ends, also on an error. An error while
  scoring is raised in the caller as before; a worker that dies (killed, out
  of memory) leaves its pair and the ones after it to the kernel;
- the kernel never waits for workers to start: it scores the pairs itself
  until they are up (the first call of a session starts the fork server,
  which loads the scientific stack for a second or more), and it starts them
  only when the time its own pairs took says the pairs left are worth it.
  Once they are up it hands them the pairs, and scores a pair itself when
  every worker has one running and one waiting;
- the fork server is the package's own: the user's ``multiprocessing`` keeps
  its own fork server and preload. The server and the workers ignore SIGINT
  from their first instruction on: an interrupt of the kernel reaches its
  whole process group, and it is the kernel's (the cell's) to handle;
- the workers and the fork server end with the kernel (a shutdown or a
  restart: before ipykernel signals the kernel's child processes, which it
  waits for until none is left, zombies included) or the script, and are
  reaped: none is left behind. From then on no worker starts; a build that
  still runs scores on the kernel alone. In a kernel the resource tracker
  that was started for them ends too, unless another process holds it or a
  named semaphore of the kernel is still registered in it (the user's pools
  and semaphores share it): it is then left to end with them, as Python
  leaves it. The semaphores of the workers' queues are unlinked once, when
  no launch can read them any more: at the kernel's end once every pool's
  manager thread has seen its workers end. At a script's end the tracker is
  left to end with the process: stopped earlier, it would unlink the user's
  own shared memory and semaphores registered in it while the user's exit
  handlers, and processes that still share it, may use them;
- a process forked from the kernel forgets the kernel's fork server.

Two cores or fewer, few pairs or a small frame: the pairs are scored one
after another.
"""

import contextlib
import functools
import inspect
import io
import multiprocessing
import os
import signal
import socket
import sys
import threading
import time
import warnings
import weakref
from multiprocessing import connection as _mp_connection
from multiprocessing import context as _mp_context
from multiprocessing import forkserver as _mp_forkserver
from multiprocessing import popen_forkserver as _mp_popen_forkserver
from multiprocessing import resource_tracker as _mp_resource_tracker
from multiprocessing import spawn as _mp_spawn
from multiprocessing import util as _mp_util
from concurrent.futures import BrokenExecutor, CancelledError

try:
    from multiprocessing.synchronize import SemLock as _SemLock
except ImportError:  # pragma: no cover - no named semaphores on this platform
    _SemLock = None

try:
    from concurrent.futures import ProcessPoolExecutor
except RuntimeError:  # pragma: no cover - imported once the interpreter's end began (no exit hook may register): no workers
    ProcessPoolExecutor = None

import numpy as np

from morvantis._after_fork import on_fork_in_child, renewed_in_a_child

# The warnings of the models of a class target that the views do not show:
# a class with fewer rows than folds, more classes than half the rows.
QUIET_WARNINGS = (
    "The least populated class in y|The number of unique classes is greater than 50% of the number of samples"
)

# Below this many cells (rows x pairs) or this many pairs, or on two cores or
# fewer (one worker beside the kernel), the pairs are scored one after
# another: starting workers costs more than it saves.
PARALLEL_MIN_CELLS = 100_000
PARALLEL_MIN_PAIRS = 4
PARALLEL_MIN_CORES = 3
# Workers are started only when the pairs left would take the kernel at
# least this long, judged by the pairs it has scored itself.
PARALLEL_MIN_SECONDS = 0.25
# At the kernel's or the script's end: how long the workers get to end by
# themselves before they are killed, and how long the resource tracker is
# waited for (they take milliseconds). The kernel's manager sends SIGTERM
# 2.5 s after its shutdown request.
END_WAIT = 0.5

# The cases of ppscore that fit models (and draw from numpy's global state).
MODEL_CASES = ("regression", "classification")

# How far the kernel looks for the numbers one model pair draws, and what it
# learned: {(case, folds): the 32-bit numbers one pair draws}.
_MAX_DRAWS = 10_000
_LEARNED_DRAWS = {}


def available_cores():
    """The cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on Linux
        return os.cpu_count() or 1


def score_pairs(df, pairs, keywords, score_one, on_scored=None):
    """The ppscore result of each ``(feature, target)`` pair of ``df``, in
    order: what ``score_one(df, feature, target, keywords)`` gives for the
    pairs one after another. ``on_scored(index)`` is called for each pair, in
    order, once its result is final."""
    pairs = list(pairs)
    ahead = getattr(_shared, "ahead", None)
    if (ahead is not None and ahead.df is df and ahead.keywords == keywords
            and ahead.pairs[ahead.taken:ahead.taken + len(pairs)] == pairs):
        return ahead.take(len(pairs), on_scored)
    if not _worth_workers(df, pairs):
        return _one_after_another(df, pairs, keywords, score_one, on_scored)
    # The kernel prepares the pairs meanwhile: it keeps a core of its own.
    with shared_workers():
        return _ParallelRun(df, pairs, keywords, score_one, on_scored, _shared.workers).run()


class _Workers:
    """The worker processes of one call or one view, started in the
    background by ``start``, shut down by ``close``."""

    def __init__(self, count):
        self.count = count
        self.executor = None
        self.unavailable = False
        self.ready = threading.Event()  # the workers are up: pairs may be handed to them
        self._starter = None
        self._closed = False
        self._lock = renewed_in_a_child(threading.Lock())

    @property
    def started(self):
        return self.executor is not None or self.unavailable

    def start(self, wait=False):
        """Start the workers; a thread of their own waits until they are up
        (with ``wait``, the caller waits too)."""
        if self.started:
            return
        from morvantis.helper.background import start_background_thread, the_end_has_begun

        context = None if ProcessPoolExecutor is None or the_end_has_begun() else _fork_server_context()
        if context is None:
            self.unavailable = True
            return
        _end_with_the_kernel_or_the_script()
        with _ending_lock:
            # Made and listed at once: the end ends every executor it lists,
            # and none is made once it has begun.
            if _fork_server.ended:
                self.unavailable = True
                return
            # Its queues' semaphores start the resource tracker where none runs.
            with _fork_server.noting_the_tracker():
                executor = ProcessPoolExecutor(max_workers=self.count, mp_context=context)
            _executors.add(executor)
            _note_the_semaphores(executor)
        # The package's exit hook waits for the starter: a process half
        # started when the interpreter ends would fail in its start.
        starter = start_background_thread(self._start_and_wait, "morvantis score workers", args=(executor,))
        if starter is None:  # the end began meanwhile
            executor.shutdown(wait=False)
            self.unavailable = True
            return
        self.executor, self._starter = executor, starter
        if wait:
            self._starter.join()

    def _start_and_wait(self, executor):
        # A no-op per worker: each submit starts a process (the first one
        # waits for the fork server to load), and none is handed a pair
        # before all have answered.
        try:
            for future in [executor.submit(os.getpid) for _ in range(self.count)]:
                future.result()
        except BaseException:  # no process could be started: the kernel scores alone
            with self._lock:
                self.unavailable = True
            executor.shutdown(wait=False, cancel_futures=True)
            return
        with self._lock:
            closed = self._closed
            if not closed:
                self.ready.set()
        if closed:  # the call ended while they started
            executor.shutdown(wait=True, cancel_futures=True)

    def submit(self, *args):
        """The future of ``_score_prepared(*args)``; None where the workers
        are not up (or can no longer take pairs)."""
        if not self.ready.is_set() or self.unavailable or self.executor is None:
            return None
        try:
            return self.executor.submit(_score_prepared, *args)
        except (BrokenExecutor, RuntimeError):  # a worker died: the pairs are scored here
            self.give_up()
            return None

    def give_up(self):
        """No more workers for this call or view: a worker died."""
        self.cancel_pending()
        self.unavailable = True

    def cancel_pending(self):
        self._stop(wait=False)

    def close(self):
        self._stop(wait=True)

    def _stop(self, wait):
        with self._lock:
            self._closed = True
            starting = self._starter is not None and not self.ready.is_set() and not self.unavailable
        executor, self.executor = self.executor, None
        if executor is None or starting:
            # Still starting: the starter shuts them down once they are up
            # (the kernel does not wait for the fork server to load).
            return
        from morvantis.helper.background import the_end_has_begun

        if the_end_has_begun():
            # The interpreter ends: nobody waits for the pairs the workers
            # score now, and the end need not wait for them either.
            for process in list((getattr(executor, "_processes", None) or {}).values()):
                process.terminate()
        executor.shutdown(wait=wait, cancel_futures=True)


_shared = threading.local()


def _stopping_point():
    # Imported here: the workers load this module without the package's widgets.
    from morvantis.helper.background import stopping_point

    stopping_point()


@contextlib.contextmanager
def shared_workers(df=None, pairs=(), keywords=None, score_one=None):
    """The score calls of this thread inside share one set of workers (a view
    that scores target after target starts them once); they are shut down
    when the block ends, also on an error.

    With ``pairs`` (and the ``df``, ``keywords`` and ``score_one`` of the
    calls to come), the pairs are prepared and handed to the workers at once:
    the calls inside that ask for them, in this order, get their results
    without waiting for the calls before them to finish."""
    if getattr(_shared, "workers", None) is not None:
        yield
        return
    _shared.workers = _Workers(max(1, available_cores() - 1))
    _shared.ahead = None
    state = np.random.get_state()
    try:
        pairs = list(pairs)
        if pairs and _worth_workers(df, pairs):
            ahead = _ParallelRun(df, pairs, keywords, score_one, None, _shared.workers)
            ahead._plan()
            _shared.ahead = ahead
        yield
        ahead = _shared.ahead
        if ahead is not None and ahead.taken == 0:
            np.random.set_state(state)  # nobody asked: the global state stays as it was
    finally:
        workers, _shared.workers, _shared.ahead = _shared.workers, None, None
        workers.close()


def _worth_workers(df, pairs):
    return available_cores() >= PARALLEL_MIN_CORES and len(pairs) >= PARALLEL_MIN_PAIRS and len(df) * len(pairs) >= PARALLEL_MIN_CELLS


def _one_after_another(df, pairs, keywords, score_one, on_scored):
    results = []
    for index, (feature, target) in enumerate(pairs):
        _stopping_point()
        results.append(score_one(df, feature, target, keywords))
        if on_scored is not None:
            on_scored(index)
    return results


def _fork_server_context():
    """The context of the package's fork server, ppscore and this module
    loaded in it; None where the platform has none. Its processes do not run
    the caller's ``__main__``."""
    try:
        multiprocessing.get_context("forkserver")
    except ValueError:
        return None
    return _WorkerContext()


class _WorkerPopen(_mp_popen_forkserver.Popen):
    """The fork server's start of a process, without what would make it run
    the caller's ``__main__`` (a script, ``python -m``): the workers need
    only this module and ppscore, and a script without a main guard would
    run again in each of them (and start workers of its own)."""

    def _launch(self, process_obj):
        prep_data = _mp_spawn.get_preparation_data(process_obj._name)
        prep_data.pop("init_main_from_path", None)
        prep_data.pop("init_main_from_name", None)
        buf = io.BytesIO()
        _mp_context.set_spawning_popen(self)
        try:
            _mp_context.reduction.dump(prep_data, buf)
            _mp_context.reduction.dump(process_obj, buf)
        finally:
            _mp_context.set_spawning_popen(None)
        with _fork_server.launching():
            self.sentinel, w = _fork_server.connect_to_new_process(self._fds)
            # A duplicate of the data pipe's write end tells the child that its
            # parent is alive.
            parent_w = os.dup(w)
            self.finalizer = _mp_util.Finalize(self, _mp_util.close_fds, (parent_w, self.sentinel))
            with open(w, "wb", closefd=True) as f:
                f.write(buf.getbuffer())
            self.pid = _mp_forkserver.read_signed(self.sentinel)
            _fork_server.launched(self)


class _WorkerProcess(_mp_context.ForkServerProcess):
    @staticmethod
    def _Popen(process_obj):
        return _WorkerPopen(process_obj)


class _WorkerContext(_mp_context.ForkServerContext):
    Process = _WorkerProcess


class _WorkersEnded(RuntimeError):
    """The kernel or the script has ended the package's processes: no worker
    starts any more."""


@contextlib.contextmanager
def _interrupts_blocked():
    """SIGINT blocked on this thread (a process started meanwhile starts
    with it blocked)."""
    before = signal.pthread_sigmask(signal.SIG_BLOCK, (signal.SIGINT,))
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, before)


class _ForkServer(_mp_forkserver.ForkServer):
    """The package's fork server: multiprocessing's own (the user's) keeps
    its preload. It starts with SIGINT blocked, and the first module it loads
    ignores SIGINT and unblocks it (see ``_interrupts_ignored``)."""

    def __init__(self):
        super().__init__()
        self._lock = renewed_in_a_child(self._lock)
        self._launches_changed = renewed_in_a_child(threading.Condition(threading.Lock()))
        self._preload_modules = ["morvantis.trevik._interrupts_ignored", __name__, "ppscore"]
        self._start_afresh()

    def _start_afresh(self):
        self.ended = False  # the package's processes have been ended: none starts
        self.tracker_pid = None  # the resource tracker that was started for this server
        self._workers = weakref.WeakSet()  # the _WorkerPopen of every worker it forked
        self._launches = 0  # the workers being forked now

    def ensure_running(self):
        # multiprocessing's own start, but with SIGINT blocked in the server
        # from its start on, and never once the end has begun.
        with self._lock:
            if self.ended:
                raise _WorkersEnded("the kernel or the script has ended the score workers")
            # Before SIGINT is blocked here: the tracker's start unblocks it.
            with self.noting_the_tracker():
                _mp_resource_tracker.ensure_running()
            if self._forkserver_pid is not None:
                if not os.waitpid(self._forkserver_pid, os.WNOHANG)[0]:
                    return
                # It has died: a new one is started.
                os.close(self._forkserver_alive_fd)
                self._forkserver_address = self._forkserver_alive_fd = self._forkserver_pid = None
            data = {"sys_path": _mp_spawn.get_preparation_data("ignore")["sys_path"]}
            with socket.socket(socket.AF_UNIX) as listener:
                address = _mp_connection.arbitrary_address("AF_UNIX")
                listener.bind(address)
                if not _mp_util.is_abstract_socket_namespace(address):
                    os.chmod(address, 0o600)
                listener.listen()
                # Every client process holds the write end of the "alive"
                # pipe: the server ends once none is left.
                alive_r, alive_w = os.pipe()
                try:
                    # One BLAS thread in the server and its workers: numpy and
                    # scipy would each start a pool of a thread per core as
                    # they load, which spin a while on the cores where the
                    # kernel scores meanwhile, and a worker fits one tree at a
                    # time beside a worker per core.
                    command = ("import os; os.environ['OPENBLAS_NUM_THREADS'] = '1'; "
                               "from multiprocessing.forkserver import main; main(%d, %d, %r, **%r)") % (
                        listener.fileno(), alive_r, self._preload_modules, data)
                    executable = _mp_spawn.get_executable()
                    arguments = [executable, *_mp_util._args_from_interpreter_flags(), "-c", command]
                    with _interrupts_blocked():
                        pid = _mp_util.spawnv_passfds(executable, arguments, [listener.fileno(), alive_r])
                except BaseException:
                    os.close(alive_w)
                    raise
                finally:
                    os.close(alive_r)
            self._forkserver_address, self._forkserver_alive_fd, self._forkserver_pid = address, alive_w, pid

    @contextlib.contextmanager
    def noting_the_tracker(self):
        """Note the resource tracker that the block starts (for the server,
        its workers and their queues)."""
        tracker = _mp_resource_tracker._resource_tracker
        was_running = tracker._fd is not None
        yield
        if not was_running and tracker._pid is not None:
            self.tracker_pid = tracker._pid

    @contextlib.contextmanager
    def launching(self):
        """The block forks a worker (see ``wait_for_launches``)."""
        with self._launches_changed:
            self._launches += 1
        try:
            yield
        finally:
            with self._launches_changed:
                self._launches -= 1
                self._launches_changed.notify_all()

    def wait_for_launches(self, deadline):
        """Wait until no worker is being forked (once ``ended`` is set, none
        starts again): a worker forked meanwhile is then known, and killed."""
        with self._launches_changed:
            self._launches_changed.wait_for(lambda: not self._launches, max(0.0, deadline - time.monotonic()))

    def launching_now(self):
        with self._launches_changed:
            return self._launches > 0

    def launched(self, popen):
        """A worker has been forked for ``popen``."""
        self._workers.add(popen)
        if self.ended:  # forked while the end ended the others
            with contextlib.suppress(ProcessLookupError):
                os.kill(popen.pid, signal.SIGKILL)

    def workers(self):
        return [popen for popen in list(self._workers) if popen.finalizer.still_active()]

    def stop(self):
        """End the server (its workers have ended and it has reaped them)
        and reap it."""
        with self._lock:
            pid, alive, address = self._forkserver_pid, self._forkserver_alive_fd, self._forkserver_address
            self._forkserver_pid = self._forkserver_alive_fd = self._forkserver_address = None
            if pid is None:
                return
            # Nothing is left for it to do, and its own end (an interpreter
            # with the scientific stack loaded that finalizes) would take a
            # fifth of a second, more on a busy machine: it is killed.
            os.close(alive)
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
            with contextlib.suppress(ChildProcessError):
                os.waitpid(pid, 0)
            if address is not None and not _mp_util.is_abstract_socket_namespace(address):
                with contextlib.suppress(OSError):
                    os.unlink(address)

    def stop_while_it_loads(self):
        """Kill and reap the server if it has forked no process yet (a
        worker's launch waits while it loads its modules, which can take
        seconds): True then. It is stopped (SIGSTOP) while its children are
        looked for, so that it forks none meanwhile."""
        pid = self._forkserver_pid
        if pid is None:
            return False
        try:
            os.kill(pid, signal.SIGSTOP)
        except ProcessLookupError:
            return False
        if _has_children(pid) is not False:
            os.kill(pid, signal.SIGCONT)
            return False
        self.stop()
        return True

    def forget_in_a_child(self):
        """In a forked child: the parent's server is not the child's (the
        child neither waits for it nor keeps it alive)."""
        alive = self._forkserver_alive_fd
        self._forkserver_address = self._forkserver_alive_fd = self._forkserver_pid = None
        if alive is not None:
            with contextlib.suppress(OSError):
                os.close(alive)
        self._start_afresh()


_fork_server = _ForkServer()
_executors = weakref.WeakSet()  # the executors that the end shuts down
_ending_lock = renewed_in_a_child(threading.Lock())


@on_fork_in_child
def _forget_the_parents_processes():
    _fork_server.forget_in_a_child()
    _executors.clear()
    _semaphores.clear()
    _end_hooks["script"] = False  # a child that starts a server of its own ends it (again: a no-op)
    _end_hooks["kernel"] = False


def _reap(pid, deadline):
    """Wait until the child ``pid`` ends or ``deadline`` passes, and reap it
    if it has ended."""
    while True:
        try:
            if os.waitpid(pid, os.WNOHANG)[0]:
                return
        except ChildProcessError:
            return
        if time.monotonic() >= deadline:
            return
        time.sleep(0.005)


def _other_processes():
    """The ids of the processes of this session but this one; None where
    they cannot be told (no /proc)."""
    try:
        entries = os.listdir("/proc")
    except OSError:
        return None
    me, session = os.getpid(), os.getsid(0)
    found = []
    for entry in entries:
        if entry.isdigit() and int(entry) != me:
            with contextlib.suppress(OSError):  # ended meanwhile
                if os.getsid(int(entry)) == session:
                    found.append(int(entry))
    return found


def _has_children(pid):
    """Whether the process ``pid`` has a child process (a zombie too); None
    where it cannot be told (no /proc)."""
    others = _other_processes()
    if others is None:
        return None
    for other in others:
        try:
            with open(f"/proc/{other}/stat", "rb") as stat:
                fields = stat.read().rpartition(b")")[2].split()
        except OSError:  # ended meanwhile
            continue
        if len(fields) > 1 and int(fields[1]) == pid:
            return True
    return False


def _held_by_others(fd, *pids):
    """Whether a process of this session other than this one and ``pids``
    holds the pipe of ``fd``; None where it cannot be told (no /proc)."""
    others = _other_processes()
    if others is None:
        return None
    pipe = f"pipe:[{os.fstat(fd).st_ino}]"
    for other in others:
        if other in pids:
            continue
        with contextlib.suppress(OSError):  # ended meanwhile, or not ours to read
            for entry in os.listdir(f"/proc/{other}/fd"):
                with contextlib.suppress(OSError):
                    if os.readlink(f"/proc/{other}/fd/{entry}") == pipe:
                        return True
    return False


def _wait_for_exit_statuses(workers, deadline):
    """Wait until the fork server has reaped ``workers`` (it then sends each
    worker's exit status) or ``deadline`` passes; the workers it has not
    reaped by then."""
    waiting = {popen.sentinel: popen for popen in workers}
    while waiting:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        for sentinel in _mp_connection.wait(list(waiting), left):
            waiting.pop(sentinel)
    return list(waiting.values())


_semaphores = weakref.WeakSet()  # the named semaphores of the executors' queues, while they live


def _note_the_semaphores(executor):
    """Keep the named semaphores of ``executor``'s queues in mind: its
    manager thread holds the queues after a shutdown that does not wait,
    when the executor no longer does."""
    if _SemLock is None:
        return
    for queue in (getattr(executor, "_call_queue", None), getattr(executor, "_result_queue", None)):
        for value in vars(queue).values() if queue is not None else ():
            if isinstance(value, _SemLock):
                _semaphores.add(value)


def _free_the_semaphores():
    """Unlink the named semaphores of the executors' queues now, and tell
    the resource tracker (their finalizers, once each), not when something
    lets them go."""
    locks = list(_semaphores)
    for finalizer in list(_mp_util._finalizer_registry.values()):
        weak = getattr(finalizer, "_weakref", None)
        if weak is not None and any(weak() is lock for lock in locks):
            finalizer()
    _semaphores.clear()


def _executor_managers():
    """The manager threads of the process pools that run now."""
    manager_thread = getattr(sys.modules.get("concurrent.futures.process"), "_ExecutorManagerThread", None)
    return [thread for thread in threading.enumerate() if manager_thread and isinstance(thread, manager_thread)]


def _named_semaphores_left():
    """Whether a named semaphore of this process is still registered in the
    resource tracker (its finalizer unlinks it once it is collected)."""
    if _SemLock is None:
        return False
    return any(getattr(finalizer, "_callback", None) is _SemLock._cleanup
               for finalizer in list(_mp_util._finalizer_registry.values()))


def _stop_the_resource_tracker(managers, deadline):
    """Stop the resource tracker if it was started for the fork server and
    is the package's alone, and reap it. It is shared with the user's
    ``multiprocessing``: where another process holds its pipe (a pool of the
    user's), or a named semaphore of this process is still registered in it
    (the user's, or the queues of an executor whose workers have not ended),
    it is left to end with the process, as Python leaves it, and it is never
    killed. Once stopped it unlinks what is still registered in it (the
    user's shared memory), as at the process's end."""
    tracker = _mp_resource_tracker._resource_tracker
    pid = _fork_server.tracker_pid
    _fork_server.tracker_pid = None
    if pid is None or tracker._pid != pid:
        return
    # The executors' queues are let go as their manager threads end, once
    # these have seen their workers end: no launch reads their semaphores
    # then. Held here, a manager that ends lets its queues go on this thread
    # (their semaphores' finalizers, which tell the tracker, run to the end
    # before it goes on), and those that something else holds are freed
    # here too. The tracker is stopped only once none is left.
    for manager in managers:
        if manager is not threading.current_thread():
            manager.join(max(0.0, deadline - time.monotonic()))
    if any(manager.is_alive() for manager in managers):
        return
    managers.clear()
    _free_the_semaphores()
    if _named_semaphores_left():  # the user's
        return
    if not tracker._lock.acquire(timeout=END_WAIT):
        return
    try:
        if tracker._pid != pid or tracker._fd is None or _held_by_others(tracker._fd, pid) is not False:
            return
        fd, tracker._fd, tracker._pid = tracker._fd, None, None
        os.close(fd)  # the tracker ends once no process holds its pipe
        _reap(pid, time.monotonic() + END_WAIT)
    finally:
        tracker._lock.release()


def _end_the_processes(kernel_ends):
    """End the workers and the fork server and reap them; none starts
    afterwards. When the kernel ends, also the resource tracker started for
    them (at a script's end it ends with the process: see the module's
    docstring)."""
    with _ending_lock:
        _fork_server.ended = True
        executors = list(_executors)
    managers = _executor_managers()  # see _stop_the_resource_tracker
    deadline = time.monotonic() + END_WAIT
    _fork_server.wait_for_launches(deadline)
    if _fork_server.launching_now():
        # The server still loads its modules (the launch of its first worker
        # waits for it): ended now, it leaves no worker behind, and the
        # launch, which fails then, is over before the end goes on.
        if _fork_server.stop_while_it_loads():
            _fork_server.wait_for_launches(time.monotonic() + END_WAIT)
    for popen in _fork_server.workers():
        if not _mp_connection.wait([popen.sentinel], 0):  # not reaped yet
            with contextlib.suppress(ProcessLookupError):
                os.kill(popen.pid, signal.SIGTERM)
    for executor in executors:
        executor.shutdown(wait=False, cancel_futures=True)
    # An executor's shutdown waits for the start of a worker that it has
    # asked for (the server forks it once it has loaded its modules, which
    # can outlast the wait for launches): that worker, killed as it was
    # forked, is known now. The server reaps its workers: it must outlive
    # them, or they would be left to whatever adopts them.
    workers = _fork_server.workers()
    for popen in _wait_for_exit_statuses(workers, deadline):
        with contextlib.suppress(ProcessLookupError):
            os.kill(popen.pid, signal.SIGKILL)
        _wait_for_exit_statuses([popen], time.monotonic() + END_WAIT)
    _fork_server.stop()
    if kernel_ends:
        _stop_the_resource_tracker(managers, time.monotonic() + END_WAIT)


def _end_quietly():
    # One end at a time: ipykernel stops the kernel's main thread 0.1 s after
    # its shutdown handler asked, and the interpreter's end (this, as at a
    # script's end) may then meet the kernel's end still at work on the
    # control thread: it waits for it, and ends what the kernel's end ends.
    try:
        with _one_end_at_a_time:
            _end_the_processes(_end_hooks["kernel"])
    except BaseException as exception:  # noqa: B036 - reported: the kernel's reply or the script's end go on
        from morvantis.helper.background import report_background_exception

        report_background_exception(_end_the_processes, exception)


_end_hooks = {"script": False, "kernel": False}  # the hooks installed; whether the kernel was asked to end
_end_hooks_lock = renewed_in_a_child(threading.Lock())
_one_end_at_a_time = renewed_in_a_child(threading.Lock())


def _end_with_the_kernel_or_the_script():
    """Have the package's processes ended at the script's end and, in a
    kernel, when the kernel is asked to end (installed once)."""
    from morvantis.helper.background import run_once_the_threads_end, running_kernel

    with _end_hooks_lock:
        if not _end_hooks["script"]:
            _end_hooks["script"] = True
            run_once_the_threads_end(_end_quietly)
        kernel = running_kernel()
        if kernel is None:
            return
        do_shutdown = kernel.do_shutdown
        if getattr(do_shutdown, "_mvx_ends_the_score_workers", False):
            return

        # ipykernel answers a shutdown or restart request with do_shutdown,
        # then signals the kernel's child processes and waits until none is
        # left: the package's are ended and reaped in between.
        @functools.wraps(do_shutdown)
        def ending_do_shutdown(*args, **kwargs):
            _end_hooks["kernel"] = True
            reply = do_shutdown(*args, **kwargs)
            if inspect.isawaitable(reply):
                return _then_end(reply)
            _end_quietly()
            return reply

        ending_do_shutdown._mvx_ends_the_score_workers = True
        kernel.do_shutdown = ending_do_shutdown


async def _then_end(reply):
    reply = await reply
    _end_quietly()
    return reply


# --- numpy's global random state ---------------------------------------------------


def _advanced(state, draws):
    """The legacy global state ``state`` after ``draws`` 32-bit numbers."""
    generator = np.random.MT19937()
    generator.state = {"bit_generator": "MT19937", "state": {"key": state[1], "pos": state[2]}}
    if draws:
        generator.random_raw(draws)
    inner = generator.state["state"]
    return (state[0], inner["key"], inner["pos"], state[3], state[4])


def _same_state(a, b):
    return a[0] == b[0] and a[2] == b[2] and a[3] == b[3] and a[4] == b[4] and np.array_equal(a[1], b[1])


def _draws_between(before, after):
    """How many 32-bit numbers lead from ``before`` to ``after``; None when
    no number up to the limit does."""
    generator = np.random.MT19937()
    generator.state = {"bit_generator": "MT19937", "state": {"key": before[1], "pos": before[2]}}
    if before[3] != after[3] or before[4] != after[4]:
        return None
    for draws in range(_MAX_DRAWS + 1):
        inner = generator.state["state"]
        if inner["pos"] == after[2] and np.array_equal(inner["key"], after[1]):
            return draws
        generator.random_raw(1)
    return None


# --- the worker's side ---------------------------------------------------------------


def _score_prepared(prepared, feature, target, keywords, state):
    """In a worker: the score of the pair's prepared rows, drawn from the
    global state ``state``, and the state it leaves."""
    import ppscore

    np.random.set_state(state)
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", message=QUIET_WARNINGS, category=UserWarning)
        result = ppscore.score(prepared, x=feature, y=target, **keywords)
    return result, np.random.get_state()


# --- the kernel's side ---------------------------------------------------------------


def _prepare(df, feature, target, keywords):
    """ppscore's preparation of a pair: its rows without missing values, at
    most ``sample`` of them drawn with the pair's seed, and its case."""
    from ppscore import calculation

    return calculation._determine_case_and_prepare_df(
        df, feature, target, sample=keywords.get("sample", 5_000), random_seed=keywords["random_seed"]
    )


def _own_model(result):
    """The result with the model object ppscore hands out in this process (a
    worker's result carries a copy)."""
    from ppscore import calculation

    if result.get("model") is not None and result.get("case") in calculation.VALID_CALCULATIONS:
        result["model"] = calculation.VALID_CALCULATIONS[result["case"]]["model"]
    return result


class _ModelPair:
    """A pair whose score fits models: its prepared rows, the global state it
    starts from and the one it must leave, and its worker's future (None:
    scored here)."""

    def __init__(self, prepared, start, expected_end, future=None):
        self.prepared, self.start, self.expected_end, self.future = prepared, start, expected_end, future


class _ParallelRun:
    def __init__(self, df, pairs, keywords, score_one, on_scored, workers):
        self.df, self.pairs, self.keywords = df, pairs, dict(keywords)
        self.score_one, self.on_scored, self.workers = score_one, on_scored, workers
        self.results = [None] * len(pairs)
        self.models = []  # per pair planned: None (its result is final) or its _ModelPair
        self.reported = 0  # the pairs whose on_scored call is made
        self.taken = 0  # the pairs handed out by take
        self.in_order = True  # every model pair so far met the state of the sequential run
        self.in_workers = []  # the futures handed to the workers that may not be done
        self.seconds_here = 0.0  # the time of the model pairs the kernel scored itself
        self.pairs_here = 0

    def run(self):
        try:
            self._plan()
            self._collect()
        except BaseException:
            self.workers.cancel_pending()  # no worker keeps scoring for a failed call
            raise
        return self.results

    def _final(self, index, result):
        self.results[index] = result
        self.models.append(None)
        self._report_final()

    def _report_final(self):
        """on_scored for the pairs, in order, whose results are final."""
        while self.reported < len(self.models) and self.models[self.reported] is None:
            if self.on_scored is not None:
                self.on_scored(self.reported)
            self.reported += 1

    def _scored_here(self, seconds, pairs_left):
        """Start the workers once the pairs left would keep the kernel busy
        long enough, at the time its own model pairs took each."""
        self.seconds_here += seconds
        self.pairs_here += 1
        if not self.workers.started and pairs_left * self.seconds_here / self.pairs_here >= PARALLEL_MIN_SECONDS:
            self.workers.start()

    def _workers_free(self):
        """Whether the workers are up and a pair handed to them would not
        wait behind more than one other per worker."""
        if not self.workers.ready.is_set():
            return False
        self.in_workers = [future for future in self.in_workers if not future.done()]
        return len(self.in_workers) < 2 * self.workers.count

    def _plan(self):
        empty = self.df.iloc[:0]
        folds = self.keywords.get("cross_validation", 4)
        state = np.random.get_state()  # the global state the next model pair meets
        for index, (feature, target) in enumerate(self.pairs):
            _stopping_point()
            # ppscore checks the labels before anything else: on no rows, the
            # same checks, the same answer (None for a refused pair).
            probe = self.score_one(empty, feature, target, self.keywords)
            if probe is None or probe.get("case") == "predict_itself":
                self._final(index, probe)
                continue
            try:
                prepared, case = _prepare(self.df, feature, target, self.keywords)
            except Exception:  # ppscore reports such a pair itself, as an unknown error
                self._final(index, self.score_one(self.df, feature, target, self.keywords))
                continue
            if case not in MODEL_CASES:
                self._final(index, self.score_one(prepared, feature, target, self.keywords))
                continue
            draws = _LEARNED_DRAWS.get((case, folds))
            future = None
            if draws is not None and self._workers_free():
                future = self.workers.submit(prepared, feature, target, self.keywords, state)
                if future is not None:
                    self.in_workers.append(future)
            if future is None:
                # Scored here, from the state of the sequential run; it tells
                # how many numbers a pair of its case draws.
                np.random.set_state(state)
                started = time.perf_counter()
                self.results[index] = self.score_one(prepared, feature, target, self.keywords)
                end = np.random.get_state()
                self._scored_here(time.perf_counter() - started, len(self.pairs) - index - 1)
                learned = _draws_between(state, end)
                if learned is not None:
                    _LEARNED_DRAWS[(case, folds)] = learned
                self.models.append(_ModelPair(prepared, state, end))
                state = end
            else:
                # The workers score while the kernel prepares the pairs after it.
                end = _advanced(state, draws)
                self.models.append(_ModelPair(prepared, state, end, future))
                state = end
        self.final_state = state

    def _collect(self, stop=None):
        """Wait for the results of the pairs up to ``stop`` (all by default),
        in order, and report them."""
        stop = len(self.pairs) if stop is None else stop
        for index in range(self.reported, stop):
            _stopping_point()
            pair = self.models[index]
            if pair is not None:
                feature, target = self.pairs[index]
                if not self.in_order:
                    self.results[index] = self.score_one(pair.prepared, feature, target, self.keywords)
                elif pair.future is not None:
                    try:
                        result, end = pair.future.result()
                    except (BrokenExecutor, CancelledError):
                        # A worker died (killed, out of memory), or the kernel
                        # ended the workers: this pair and the ones after it
                        # are scored here, as before.
                        self.workers.give_up()
                        self.in_order = False
                        np.random.set_state(pair.start)
                        result = self.score_one(pair.prepared, feature, target, self.keywords)
                        end = None
                    self.results[index] = _own_model(result) if end is not None else result
                    if self.in_order and not _same_state(end, pair.expected_end):
                        # This pair drew otherwise: the pairs after it are
                        # scored here, from the state it left.
                        self.in_order = False
                        np.random.set_state(end)
                        self.workers.cancel_pending()
                self.models[index] = None
            self._report_final()
        if self.reported == len(self.pairs) and self.in_order:
            np.random.set_state(self.final_state)

    def take(self, count, on_scored):
        """The results of the next ``count`` pairs, reported to
        ``on_scored`` by their index among them."""
        first = self.taken
        self.taken += count
        self.on_scored = None if on_scored is None else (lambda index: on_scored(index - first))
        try:
            self._collect(stop=self.taken)
        except BaseException:
            self.workers.cancel_pending()
            raise
        return self.results[first:self.taken]
