import corvane


def test_module_imports_with_empty_docstring():
    assert corvane.__doc__ == ""
