"""Small helpers of the relation and score views."""

import html


def link(url, text):
    """The HTML of a link to ``url`` that shows ``text``; both are escaped."""
    return f'<a href="{html.escape(str(url))}" target="_blank" rel="noopener">{html.escape(str(text))}</a>'
