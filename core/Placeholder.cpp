// Keeps the base library non-empty until its sources land.
