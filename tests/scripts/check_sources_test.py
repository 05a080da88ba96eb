"""Runs scripts/check-sources on small trees made here, so that the check
itself is known to find what it must and to pass what it may."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-sources")


def make_tree(root, files):
    for relative, content in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(content).lstrip("\n"))


def run_check(root, *options):
    result = subprocess.run([sys.executable, SCRIPT, *options, root], capture_output=True, text=True)
    locations = {line.split(": ", 1)[0] for line in result.stdout.splitlines()}
    return result.returncode, locations


class LayerRuleTest(unittest.TestCase):
    FILES = {
        "platform/a.cpp": """
            #include "platform/b.h"
            #include "framework/log/logger.h"
            #include <kit/window/window.h>
            # include "engine/session.h"
            #include "app/main.h"
        """,
        "platform/b.h": "",
        "framework/f.cpp": """
            #include "platform/b.h"
            #include "framework/sub/g.h"
            #include "../kit/k.h"
            #include "app/a.h"
        """,
        "framework/sub/g.h": """
            #include "g2.h"
        """,
        "framework/sub/g2.h": "",
        "kit/k.h": """
            #include "platform/b.h"
            // #include "app/a.h"
            /* an include once here:
            #include "framework/log/logger.h"
            */
            const char* kName = "#include \\"app/a.h\\"";
            #include "framework/log/logger.h"
            #include "app/a.h"
        """,
        "engine/e.cpp": """
            #include "platform/b.h"
            #include "framework/log/logger.h"
            #include "kit/k.h"
            #include "app/a.h"
        """,
        "app/a.h": """
            #include "platform/b.h"
            #include "framework/log/logger.h"
            #include "kit/k.h"
            #include "engine/e.h"
        """,
        # Not a layer: tests include what they test.
        "tests/t.cpp": """
            #include "app/a.h"
        """,
    }

    def test_includes_up_the_layers_fail_with_file_and_line(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, self.FILES)
            status, locations = run_check(root, "--layers")
        self.assertEqual(status, 1)
        self.assertEqual(locations, {
            "platform/a.cpp:2", "platform/a.cpp:3", "platform/a.cpp:4", "platform/a.cpp:5",
            "framework/f.cpp:3", "framework/f.cpp:4",
            "kit/k.h:7", "kit/k.h:8",
            "engine/e.cpp:3", "engine/e.cpp:4",
        })

    def test_a_tree_keeping_the_rule_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {name: text for name, text in self.FILES.items()
                             if name in ("platform/b.h", "framework/sub/g.h", "framework/sub/g2.h", "app/a.h")})
            self.assertEqual(run_check(root, "--layers"), (0, set()))


class X11HeaderTest(unittest.TestCase):
    FILES = {
        "kit/window/x11_display.h": """
            #include <X11/Xlib.h>
            #include "kit/window/display.h"
        """,
        "kit/window/x11_window.h": """
            #include "kit/window/cycle.h"
            #include "kit/window/x11_display.h"
        """,
        "kit/window/cycle.h": """
            #include "kit/window/x11_window.h"
        """,
        "kit/window/display.h": "",
        "kit/window/x11_display.cpp": """
            #include "kit/window/x11_display.h"
            #include <X11/Xutil.h>
        """,
        "platform/p.cpp": """
            #include <X11/Xlib.h>
        """,
        "app/a.cpp": """
            #include "kit/window/display.h"
            // #include <X11/Xlib.h>
            #include <X11/Xlib.h>
            #include "kit/window/x11_display.h"
            #include "kit/window/cycle.h"
            #include "app/b.h"
        """,
        "app/b.h": """
            #include "kit/window/display.h"
        """,
        "engine/e.cpp": """
            # include "X11/Xatom.h"
        """,
        "framework/f.cpp": """
            #include <X11/keysym.h>
        """,
        # Not a layer: tests and tools may drive the display themselves.
        "tests/t.cpp": """
            #include "kit/window/x11_display.h"
        """,
        "tools/demo.cpp": """
            #include <X11/Xlib.h>
        """,
    }

    def test_x11_outside_kit_and_platform_fails_also_through_kit_headers(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, self.FILES)
            status, locations = run_check(root, "--layers")
        self.assertEqual(status, 1)
        self.assertEqual(locations, {"app/a.cpp:3", "app/a.cpp:4", "app/a.cpp:5", "engine/e.cpp:1",
                                     "framework/f.cpp:1"})

    # (header, whether an include of it outside kit/ and platform/ is reported)
    HEADER_CASES = [
        ("X11/Xlib.h", True),
        ("X11/Xlib-xcb.h", True),
        ("xcb/xcb.h", True),
        ("xcb/randr.h", True),
        ("GL/glx.h", True),
        ("GL/glxext.h", True),
        ("cairo-xlib.h", True),
        ("cairo-xlib-xrender.h", True),
        ("cairo/cairo-xlib.h", True),
        ("cairo-xcb.h", True),
        ("cairo.h", False),
        ("cairo-ft.h", False),
        ("GL/gl.h", False),
        ("xcbutil.h", False),
        ("pango/pangocairo.h", False),
    ]

    def test_every_display_header_is_held_to_kit_and_platform(self):
        lines = "\n".join(f"#include <{header}>" for header, _ in self.HEADER_CASES) + "\n"
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {
                "app/a.cpp": lines,
                "kit/window/surface.h": "#include <cairo-xlib.h>\n",
                "engine/e.cpp": '#include "kit/window/surface.h"\n',
                "kit/k.cpp": lines,
                "platform/p.cpp": lines,
            })
            status, locations = run_check(root, "--layers")
        expected = {f"app/a.cpp:{number}"
                    for number, (_, reported) in enumerate(self.HEADER_CASES, start=1) if reported}
        self.assertEqual(status, 1)
        self.assertEqual(locations, expected | {"engine/e.cpp:1"})


class BannedCallTest(unittest.TestCase):
    # (line of code, whether the check reports it)
    CASES = [
        ('strcpy(name, source);', True),
        ('int n = std::atoi(text);', True),
        ('::system("ls");', True),
        ('n = gets (buffer);', True),
        ('sprintf(b, "%d", 1); vsprintf(b, f, args);', True),
        ('strcat(a, b);', True),
        ('long l = atol(s);', True),
        ('FILE* p = popen(command, "r");', True),
        ('snprintf(b, n, "%d", 1); fgets(b, n, f); atoll(s);', False),
        ('my_sprintf(x); system_time(); strcpy_s(a, b);', False),
        ('display.system(1); p->popen(x); system.U16(0, 1);', False),
        ('Record system(buffer, size);', False),
        ('return atoi(s);', True),
        ('if (a) b(); else strcpy(a, b);', True),
        ('// strcpy(a, b) in a comment', False),
        ('/* atoi(x) */ int y = 0;', False),
        ('const char* s = "system(\\"rm\\")";', False),
        ('const char* r = R"x(popen("a") )" atoi(b))x";', False),
        ("int n = 1'000; long m = atol(s);", True),
        ("char c = '\"'; strcat(a, b);", True),
        ('x = atoi(s);  // banned-call-ok: the display server\'s own number text', False),
        ('x = atoi(s);  // banned-call-ok:', True),
        ('(system)("ls");', True),
        ('int r = (::system) (command);', True),
        ('return (std::system)(command);', True),
        ('FILE* p = ((popen))(command, "r");', True),
        ('if ((atoi)(s) > 0) Go();', True),
        ('Run(system); Keep((system), 1);', False),
        ('if (Ready(system)) (void)0;', False),
    ]

    def test_calls_are_found_outside_comments_and_literals(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"kit/calls.cpp": "\n".join(code for code, _ in self.CASES) + "\n"})
            status, locations = run_check(root, "--banned-calls")
        expected = {f"kit/calls.cpp:{number}"
                    for number, (_, reported) in enumerate(self.CASES, start=1) if reported}
        self.assertEqual(status, 1)
        self.assertEqual(locations, expected)

    def test_product_folders_are_read_and_tests_are_not(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {
                "tools/publisher.cpp": "int main() { return system(\"true\"); }\n",
                "framework/key.cpp.in": "// key\n\nvoid F(char* a) { strcpy(a, \"@KEY@\"); }\n",
                "tests/platform/x_test.cpp": "int n = atoi(\"1\");\n",
                "bench/b.cpp": "int n = atoi(\"1\");\n",
            })
            status, locations = run_check(root, "--banned-calls")
        self.assertEqual(status, 1)
        self.assertEqual(locations, {"tools/publisher.cpp:1", "framework/key.cpp.in:3"})


class ThreadTest(unittest.TestCase):
    # (line of code, whether the check reports it)
    CASES = [
        ('std::thread worker([] { Run(); });', True),
        ('thread_ = std::thread(&Session::Run, this);', True),
        ('std::thread(Loop, std::ref(state)).detach();', True),
        ('auto t = std::thread{Run};', True),
        ('std::vector<std::thread> pool;', True),
        ('std::jthread worker(Run);', True),
        ('std :: thread other(Run);', True),
        ('std::thread t(Run);  // thread-prepared:', True),
        ('std::thread writer_;', False),
        ('unsigned n = std::thread::hardware_concurrency();', False),
        ('std::thread::id owner;', False),
        ('std::this_thread::yield(); mystd::thread x(Run);', False),
        ('auto t = platform::Thread::Start(Run);', False),
        ('// std::thread t(Run);', False),
        ('const char* s = "std::thread(Run)";', False),
        ('thread_ = std::thread(&Session::Run, this);  // thread-prepared: Session::Run', False),
    ]

    def test_bare_threads_are_found_unless_marked_prepared(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"kit/threads.cpp": "#include <thread>\n" + "\n".join(code for code, _ in self.CASES) + "\n"})
            status, locations = run_check(root, "--threads")
        expected = {f"kit/threads.cpp:{number}"
                    for number, (_, reported) in enumerate(self.CASES, start=2) if reported}
        self.assertEqual(status, 1)
        self.assertEqual(locations, expected)

    def test_product_folders_are_read_and_tools_and_tests_are_not(self):
        start = "void F() { std::thread(Run).detach(); }\n"
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {
                "platform/p.cpp": start,
                "framework/f.cpp": start,
                "engine/e.h": start,
                "app/a.cpp": start,
                "tools/publisher.cpp": start,
                "tests/kit/x_test.cpp": start,
                "bench/b.cpp": start,
            })
            status, locations = run_check(root, "--threads")
        self.assertEqual(status, 1)
        self.assertEqual(locations, {"platform/p.cpp:1", "framework/f.cpp:1", "engine/e.h:1", "app/a.cpp:1"})

    def test_other_checks_leave_threads_alone(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"kit/k.cpp": "void F() { std::thread(Run).detach(); }\n"})
            self.assertEqual(run_check(root, "--layers", "--banned-calls"), (0, set()))
            self.assertEqual(run_check(root), (1, {"kit/k.cpp:1"}))


if __name__ == "__main__":
    unittest.main()
