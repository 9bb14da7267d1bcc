"""Views that open as tabs of their own beside the main DataFrame tab."""
