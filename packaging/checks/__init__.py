"""The jobs of packaging/check-package, a module each: common (the report
and the commands it runs), reproducible (the package built twice and
compared), debfile (reading the .deb's ar and tar archives), lint (control
fields and lintian), copyright (the copyright file and the changelog),
appstream (the AppStream metadata), dpkg_lock (apt-get waiting for
dpkg's lock) and install_run (install, run, remove)."""
