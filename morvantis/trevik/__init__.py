"""The analysis views: the interactive histogram and the bases the views share."""
