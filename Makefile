# The two commands of the README: `make lab` and `make test`.  Both set up
# everything from nothing (a virtual environment with the pinned packages, the
# compiled core, the JupyterLab extension, Debian's Chromium for the browser
# tests) and only redo what changed.
PYTHON ?= python3.11
VENV := .venv
PY := $(VENV)/bin/python
PIP := $(PY) -m pip
STAMPS := .stamps
BUILD_TOOLS := "scikit-build-core==0.11.6" "pybind11==3.0.1" "cmake==3.31.6" "ninja==1.13.0"
CPP_SOURCES := $(shell find cpp -name '*.cpp' -o -name '*.hpp' 2>/dev/null)
FRONTEND_SOURCES := $(shell find frontend/src frontend/style -type f 2>/dev/null) frontend/package.json frontend/package-lock.json frontend/tsconfig.json tools/build_frontend.sh
PYTEST_ARGS ?=

.PHONY: lab test unit install-test build bench clean setup wheel screenshot

# JupyterLab refuses to run as root unless told to. LAB_ARGS passes options
# of your own, for example LAB_ARGS="--port 9999 --no-browser".
ROOT_ARGS := $(if $(filter 0,$(shell id -u)),--allow-root)
LAB_ARGS ?=
# `make lab` opens a copy of the example notebook in this git-ignored folder
# (made once, kept with your changes), so examples/ stays as committed. The
# copy names the kernel's language as this environment's kernel reports it,
# so that it opens unmodified (tools/lab_copy.py).
LAB_DIR := notebooks

lab: $(STAMPS)/build
	@mkdir -p $(LAB_DIR)
	test -f $(LAB_DIR)/tour.ipynb || $(PY) tools/lab_copy.py examples/tour.ipynb $(LAB_DIR)/tour.ipynb
	cd $(LAB_DIR) && $(CURDIR)/$(VENV)/bin/jupyter lab $(ROOT_ARGS) $(LAB_ARGS) tour.ipynb

# Every test, the install test of a fresh clone included. tests/run_all.sh
# runs the install test, the browser tests and the other tests side by side
# (see there).
test: setup
	MVX_INSTALL_TEST=1 bash tests/run_all.sh $(PYTEST_ARGS)

# The tests that need no browser.
unit: $(STAMPS)/build
	bash tests/run_all.sh --ignore=tests/browser $(PYTEST_ARGS)

# Only the install test (several minutes): installs a fresh clone of this checkout's HEAD into a
# new virtual environment, as a user would, at the versions of constraints.txt,
# and checks that the JupyterLab extension is enabled there and works in the
# browser; then the same with the newest versions the requirements allow
# (JupyterLab 4 included), where a kernel also uses the package.
install-test: setup
	MVX_INSTALL_TEST=1 bash tests/run_all.sh tests/install $(PYTEST_ARGS)

bench: setup
	$(PY) bench/run.py

# The README's picture of the interface, taken during the tour's browser test.
screenshot: setup
	MVX_README_SCREENSHOT=$(CURDIR)/docs/interface.png bash tests/run_all.sh tests/browser/test_tour_in_lab.py -k whole_tour

setup: $(STAMPS)/build $(STAMPS)/chromium

build: $(STAMPS)/build

# The run and test requirements of pyproject.toml (ranges) at the versions
# pinned in constraints.txt, without building the package yet.
$(STAMPS)/venv: pyproject.toml constraints.txt
	@mkdir -p $(STAMPS)
	test -x $(PY) || $(PYTHON) -m venv $(VENV) || python3 -m venv $(VENV)
	$(PIP) install -q --upgrade "pip==25.2"
	$(PIP) install -q $(BUILD_TOOLS)
	$(PY) tools/pinned_requirements.py > $(STAMPS)/requirements.txt
	$(PIP) install -q -r $(STAMPS)/requirements.txt -c constraints.txt
	touch $@

# The JupyterLab extension, built into morvantis/labextension (which wheels
# ship) and made known to the environment's JupyterLab.
$(STAMPS)/frontend: $(STAMPS)/venv $(FRONTEND_SOURCES)
	tools/build_frontend.sh $(CURDIR)/$(PY)
	rm -rf $(VENV)/share/jupyter/labextensions/morvantis
	mkdir -p $(VENV)/share/jupyter/labextensions
	cp -r morvantis/labextension $(VENV)/share/jupyter/labextensions/morvantis
	touch $@

# The compiled modules, built incrementally next to the Python files; the
# environment finds the package in this checkout.
$(STAMPS)/build: $(STAMPS)/venv $(STAMPS)/frontend $(CPP_SOURCES) CMakeLists.txt
	tools/build.sh
	echo "$(CURDIR)" > $(VENV)/lib/python3.11/site-packages/morvantis-checkout.pth
	touch $@

# A wheel with the compiled core and the prebuilt extension.
wheel: $(STAMPS)/frontend
	$(PIP) wheel --no-deps -w dist .

$(STAMPS)/chromium:
	@mkdir -p $(STAMPS)
	test -x /usr/bin/chromium || (apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q chromium)
	# pdftops turns the static images that plotly writes as pdf into eps.
	test -x /usr/bin/pdftops || (apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q poppler-utils)
	touch $@

clean:
	rm -rf build $(STAMPS) morvantis/labextension frontend/lib frontend/tsconfig.tsbuildinfo
	find morvantis -name '*.so' -delete
