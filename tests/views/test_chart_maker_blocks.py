"""The framework blocks: code record, families, block rows, the configuration
base, the selector and the outdated note."""

import ipywidgets as widgets
import pytest

import morvantis.views.chart_maker_settings as cms
from tests.views.conftest import FakeFigureType

# --- the code record ---------------------------------------------------------------


def test_records_get_lists_of_their_own_and_keep_given_lists():
    first, second = cms.Code(), cms.Code()
    first.kwargs.append("x=1")
    assert second.kwargs == [] and second.df_adjustments == [] and second.imports == []
    given = ["a"]
    record = cms.Code(figure_adjustments="", kwargs=given)
    assert record.kwargs is given and record.figure_adjustments == [""]
    with pytest.raises(TypeError):
        cms.Code(["a"])


@pytest.mark.parametrize(
    "arguments, message",
    [
        ({"kwargs": ("a",)}, "Did expect a str or a list but got ('a',) instead."),
        ({"imports": None}, "Did expect a str or a list but got None instead."),
        ({"kwargs": 5}, "Did expect a str or a list but got 5 instead."),
        ({"kwargs": ["a", 5]}, "All items have to be str but got <class 'int'> instead"),
        ({"df_adjustments": [None]}, "All items have to be str but got <class 'NoneType'> instead"),
        # all conversions run before the first check
        ({"kwargs": [1], "imports": 2.5}, "Did expect a str or a list but got 2.5 instead."),
    ],
)
def test_bad_fields_are_refused(arguments, message):
    with pytest.raises(ValueError) as info:
        cms.Code(**arguments)
    assert str(info.value) == message


# --- families ----------------------------------------------------------------------


class WithoutKey:
    def apply_family_state(self, config):
        pass


class KeyOnly:
    config_family = "k"


@pytest.mark.parametrize(
    "cls, belongs",
    [
        (WithoutKey, False),
        (KeyOnly, False),
        (cms.ConfigFamily, False),
        (cms.BooleanKwarg, False),
        (cms.YAxisConfigFamily, True),
        (cms.YAxisWithSingleColumn, True),
        (cms.XAxis, True),
        (cms.Color, True),
    ],
)
def test_family_membership(cls, belongs):
    assert cms.config_class_belongs_to_any_family(cls) is belongs


def test_same_family_and_similarity():
    same = cms.config_classes_belong_to_same_family
    assert same(cms.YAxisWithSingleColumn, cms.YAxisWithMultipleColumns)
    assert not same(cms.XAxis, cms.Color)
    assert not same(KeyOnly, object())  # the second is not looked at
    assert cms.YAxisWithSingleColumn.is_similar_to(cms.YAxisWithMultipleColumns)

    class SubOfText(cms.PositiveIntegerKwarg):
        pass

    assert not SubOfText.is_similar_to(cms.PositiveIntegerKwarg)
    assert SubOfText.is_similar_to(SubOfText)


def test_similarity_of_an_instance_equals_that_of_its_class(creator):
    x = cms.XAxis(plot_creator=creator)
    assert cms.XAxis.is_similar_to(x) and cms.Color.is_similar_to(x) is False


# --- the block row -----------------------------------------------------------------


class Plain(cms.PlotCreatorBlock):
    def render(self):
        self.set_content()


def row_of(block):
    (row,) = block.children
    return list(row.children)


def test_block_row_parts_in_order(creator):
    block = Plain(plot_creator=creator)
    assert block.plot_creator is creator and block.focus_after_init is False
    assert block.tags == ["Plain"] and block.name_label.value == "TO BE OVERRIDEN"
    content = widgets.HTML("c")
    block.set_content(content, width="100%")
    (column,) = row_of(block)
    assert list(column.children) == [content] and column.layout.width == "100%"
    block.show_needs_to_be_refreshed_label = True
    block.set_content(show_name_label=True, show_delete_button=True, show_not_supported_label=True)
    parts = row_of(block)
    assert parts[0] is block.name_label and parts[2] is block.delete_button
    assert parts[3] is block.needs_to_be_refreshed_label and parts[4].value == "not supported by Scatter plot"
    assert block.name_label.layout.width == "180px" and list(parts[1].children) == []
    block.delete_button.click()
    assert creator.calls == [("remove_config", block)]


class Bare(cms.Configuration):
    def render(self):
        self.set_content(widgets.HTML("x"))


def test_configuration_row_follows_the_figure_type(creator):
    config = Bare(plot_creator=creator)
    assert config.tags == ["Bare", "Configuration"] and Bare.name == "Bare" and Bare.description == ""
    creator.figure_type = FakeFigureType(required={Bare})
    config.render()
    parts = row_of(config)
    assert parts[0] is config.name_label and len(parts) == 2
    creator.figure_type = FakeFigureType(supported=[], name="Box plot")
    config.render()
    parts = row_of(config)
    assert parts[2] is config.delete_button and parts[3].value == "not supported by Box plot"
    creator.figure_type = figure_type = FakeFigureType()
    config.set_content(show_name_label=False, show_delete_button=False)
    assert [kind for kind, _ in figure_type.asked] == ["supports"]
    assert len(row_of(config)) == 1


@pytest.mark.parametrize("method", ["get_code", "is_valid"])
def test_abstract_operations_raise_without_message(creator, method):
    with pytest.raises(NotImplementedError) as info:
        getattr(Bare(plot_creator=creator), method)()
    assert str(info.value) == ""


def test_df_change_shows_the_badge_only_for_dataframe_configurations(creator, df):
    plain = Bare(plot_creator=creator)
    plain.df_did_change()
    assert plain.show_needs_to_be_refreshed_label is False and plain.children == ()
    x = cms.XAxis(plot_creator=creator)
    x.render()
    creator.frame_keeper.df["new"] = 1  # the current DataFrame gets a column
    x.df_did_change()
    assert x.needs_to_be_refreshed_label in row_of(x) and "new" not in x.singleselect.options
    x.adjust_to_new_df()
    assert x.needs_to_be_refreshed_label not in row_of(x) and "new" in x.singleselect.options


def test_an_error_of_the_dataframe_test_reaches_the_caller(creator, monkeypatch):
    # The test whether a configuration follows the DataFrame is issubclass();
    # an error raised inside it propagates instead of reading as "no".
    class Refusing(type):
        def __subclasscheck__(cls, subclass):
            raise ValueError("refused")

    monkeypatch.setattr(cms, "DataframeConfig", Refusing("DataframeConfig", (), {}))
    with pytest.raises(ValueError, match="refused"):
        Bare(plot_creator=creator)._depends_on_df_state()


def test_figure_type_change_hands_over_to_the_family_member(creator):
    single = cms.YAxisWithSingleColumn(plot_creator=creator, focus_after_init=True)
    single.singleselect.value = "region"
    assert creator.calls == ["request_figure_update"]
    creator.calls.clear()
    creator.figure_type = FakeFigureType(supported=[cms.YAxisWithMultipleColumns],
                                         replacement=cms.YAxisWithMultipleColumns)
    single.figure_type_did_change()
    ((kind, old, new),) = [call for call in creator.calls if call != "request_figure_update"]
    assert kind == "replace_config" and old is single and isinstance(new, cms.YAxisWithMultipleColumns)
    assert new.columns.value == ["region"] and new.focus_after_init is False and new.children != ()
    assert new.get_code().kwargs == single.get_code().kwargs


def test_unsupported_member_without_sibling_renders_with_the_note(creator):
    x = cms.XAxis(plot_creator=creator)
    creator.figure_type = FakeFigureType(supported=[], name="Pie chart")
    x.figure_type_did_change()
    assert row_of(x)[-1].value == "not supported by Pie chart" and creator.calls == []


def test_empty_single_y_hands_over_an_empty_choice(creator):
    single = cms.YAxisWithSingleColumn(plot_creator=creator)
    creator.figure_type = FakeFigureType(supported=[cms.YAxisWithMultipleColumns],
                                         replacement=cms.YAxisWithMultipleColumns)
    single.figure_type_did_change()
    new = creator.calls[-1][2]
    assert new.columns.value == [] and not new.is_valid()


def test_failing_take_over_keeps_the_old_block(creator):
    class Broken(cms.YAxisWithMultipleColumns):
        def apply_family_state(self, config):
            raise RuntimeError("no")

    single = cms.YAxisWithSingleColumn(plot_creator=creator)
    creator.figure_type = FakeFigureType(supported=[Broken], replacement=Broken)
    with pytest.raises(RuntimeError):
        single.figure_type_did_change()
    assert creator.calls == []


# --- selector and note -------------------------------------------------------------


def test_selector_offers_the_admitted_classes_and_hands_over_a_pick(creator):
    creator.figure_type = FakeFigureType(supported=[cms.XAxis, cms.Color, cms.YAxisWithSingleColumn])
    creator.selectable = lambda cls: cls is not cms.Color
    selector = cms.ConfigurationSelector(plot_creator=creator)
    selector.render()
    assert row_of(selector)[0] is selector.name_label and selector.name_label.value == "Add property"
    assert selector.config_type.options == [cms.XAxis, cms.YAxisWithSingleColumn]
    selector.config_type.test_pick(cms.XAxis)
    assert creator.calls == [("config_got_selected", cms.XAxis)] and selector.config_type.value == []


def test_note_shows_only_while_outdated(creator):
    note = cms.DfOutdatedNote(plot_creator=creator)
    note.render()
    assert list(row_of(note)[0].children) == []
    creator.df_is_outdated = True
    note.render()
    message, button = row_of(note)[0].children
    assert "The DataFrame did change which influences the figure" in message.value
    assert button.description == "Refresh UI"
    button.click()
    button.click()
    assert creator.calls == ["refresh_ui", "refresh_ui"]
