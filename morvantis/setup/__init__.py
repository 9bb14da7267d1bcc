"""Set-up of the package inside a notebook: the user's namespace and the display hook."""
