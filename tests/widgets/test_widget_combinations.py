"""List and dictionary inputs: values are plain lists and dicts of the items
that pass the predicates, in order."""

from ipywidgets.widgets.widget import _instances

from morvantis.widget_combinations import DictInput, IndentationDictItem, ListInput, SideBySideDictItem
from morvantis.widgets import Singleselect, Text
from morvantis.widgets._ownership import close_tree


def not_empty(value):
    return value != ""


def test_list_input_keeps_order_and_drops_rejected_items():
    colours = ListInput(item_class=Text, item_kwargs={"value": ""}, item_is_valid=not_empty, focus_after_init=True)
    assert colours.value == [] and colours.items[0].focus_after_init
    colours.items[0].value = "red"
    colours.test_add()
    colours.test_add().value = "blue"
    assert colours.value == ["red", "blue"] and type(colours.value) is list
    colours.test_remove(0)
    assert colours.value == ["blue"] and len(colours.items_box.children) == 2


def test_dict_input_entries_and_nested_lists():
    orders = DictInput(item_class=IndentationDictItem, key_class=Text, key_kwargs={"value": ""},
                       key_is_valid=not_empty, value_class=ListInput,
                       value_kwargs={"item_class": Text, "item_kwargs": {"value": ""}, "item_is_valid": not_empty})
    entry = orders.entries[0]
    entry.key_widget.value = "day"
    entry.value_widget.items[0].value = "Thu"
    orders.test_add().key_widget.value = ""  # rejected key
    assert orders.value == {"day": ["Thu"]} and type(orders.value) is dict
    orders.test_remove(0)
    assert orders.value == {}


def test_side_by_side_entry_with_a_select():
    styles = DictInput(item_class=SideBySideDictItem, key_class=Text, value_class=Singleselect,
                       value_kwargs={"options": ["solid", "dash"], "set_soft_value": True})
    entry = styles.entries[0]
    assert entry.children == (entry.key_widget, entry.value_widget, entry.remove_button)
    entry.key_widget.value = "A"
    assert styles.value == {"A": "solid"}


def test_a_removed_item_or_entry_closes_and_nothing_is_left_after_the_input_closes():
    before = set(_instances)
    colours = ListInput(item_class=Text)
    orders = DictInput(key_class=Text, value_class=ListInput, value_kwargs={"item_class": Text})
    removed = [colours.items[0], orders.entries[0]]
    colours.test_add()
    colours.test_remove(0)
    orders.test_add()
    orders.test_remove(0)
    assert [widget.comm for widget in removed] == [None, None]  # never shown again
    for shown in (colours, orders):
        close_tree(shown)
    assert [_instances[key] for key in set(_instances) - before] == []
