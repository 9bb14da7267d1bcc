"""The sample tables that ship with the package, and their readers."""
