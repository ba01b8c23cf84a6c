"""Drawing helpers and picture families for the Orb Shrine art generator (see tools/gen_art.py)."""
