"""The benchmarks' desktop: the private desktop of tests/support (Xvfb, openbox, picom, a session
bus and a temporary home) with room for ten pets, and what runs in it raised ahead of other work
on the machine where we may."""

import os

from pet_program import ROOMY_SCREEN
from private_desktop import PrivateDesktop, end_process_group  # noqa: F401  (for the benchmarks)

# Measured programs run ahead of other work on the machine when we may raise them (root).
MEASURING_PRIORITY = -10 if os.geteuid() == 0 else None


class DesktopSession(PrivateDesktop):
    def __init__(self, compositor=True, window_manager=True, priority=None):
        """`priority`: a nice value for everything started here (the X server, the compositor
        and the programs measured), so that other work on a shared machine disturbs the
        measurement less; None keeps the caller's."""
        super().__init__(screen=ROOMY_SCREEN, window_manager=window_manager,
                         compositor=compositor, priority=priority, prefix="nubbly-bench-")
