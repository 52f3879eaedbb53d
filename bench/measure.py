"""What /proc says about a process: the CPU it has used, its resident
memory, its threads' CPU and wake-ups, and these over a wall interval; and
the machine a report was made on. bench/run and bench/soak import it
(Python finds it beside them)."""

import os
import time

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of the whole process (all its threads), in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return "%s, %d cores, Linux %s, %s" % (model, os.cpu_count(), os.uname().release,
                                          time.strftime("%Y-%m-%d %H:%M"))


def thread_cpu(pid):
    """CPU seconds of each thread of the process, by thread id."""
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            out[int(tid)] = (int(fields[11]) + int(fields[12])) / TICK
        except OSError:
            pass
    return out


def thread_switches(pid):
    """Context switches of each thread of the process, voluntary and
    involuntary together, by thread id: every time the thread was woken or
    put back to run."""
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        n = 0
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        n += int(line.split()[1])
        except OSError:
            continue
        out[int(tid)] = n
    return out


def measure(pid, xvfb_pid, seconds):
    """CPU seconds per wall minute of the process and of the X server, their
    wake-ups (context switches of all their threads) per wall second, the
    process's resident memory at the end, and each of its threads' CPU per
    wall minute and wake-ups per second, oldest thread first."""
    t0, p0, x0, th0 = time.monotonic(), cpu_seconds(pid), cpu_seconds(xvfb_pid), thread_cpu(pid)
    w0, xw0 = thread_switches(pid), thread_switches(xvfb_pid)
    time.sleep(seconds)
    t1, p1, x1, th1 = time.monotonic(), cpu_seconds(pid), cpu_seconds(xvfb_pid), thread_cpu(pid)
    w1, xw1 = thread_switches(pid), thread_switches(xvfb_pid)
    wall = t1 - t0
    threads = [(th1[t] - th0.get(t, 0.0)) * 60 / wall for t in sorted(th1)]
    thread_wakes = [(w1[t] - w0.get(t, 0)) / wall for t in sorted(w1)]
    wakes = sum(w1[t] - w0.get(t, 0) for t in w1) / wall
    xwakes = sum(xw1[t] - xw0.get(t, 0) for t in xw1) / wall
    return dict(cpu=(p1 - p0) * 60 / wall, xcpu=(x1 - x0) * 60 / wall, wakes=wakes, xwakes=xwakes,
                rss=rss_kib(pid), threads=threads, thread_wakes=thread_wakes)
