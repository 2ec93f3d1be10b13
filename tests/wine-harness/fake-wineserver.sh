#!/usr/bin/env bash
# Stands in for the wine server, for the tests of cmake/start-wine.sh: notes each call (-k stop,
# -w wait, -p start) in $FAKE_WINE_EVENTS.
echo "server $*" >>"$FAKE_WINE_EVENTS"
# Stopping the server ends a wedge of the stand-in wine (fake-wine.sh).
[ "$1" != -k ] || rm -f "${FAKE_WINE_WEDGED:-/nonexistent}"
