"""Plots of column pairs that the relation views share."""

__all__ = []
