"""Earlier spellings of the package's names, still accepted with a DeprecationWarning.

Each entry says what the old name meant, so that a script that relies on it keeps its result and
learns the name that says the same thing now.
"""

import functools
import warnings
from typing import Any, Callable, Dict

from . import _core

# Keyword arguments: callable -> {old keyword: (new keyword, why)}.
_KEYWORDS: Dict[str, Dict[str, tuple]] = {
    "Map.simulate": {
        "blur": ("mask_blur", "it is the smoothing length of the mask in A; a B factor added to "
                              "every atom is b_add"),
        "force_mask": ("mask_radius", "one mask radius in A for every atom"),
    },
    "Map.rscc_per_residue": {
        "force_mask": ("mask_radius", "one mask radius in A for every atom"),
    },
    "Map.from_cell": {
        "grid": ("cell_grid", "the grid intervals along a, b, c over the cell"),
        "origin": ("origin_index", "a grid index of the first point; Map.origin is in A"),
    },
}

# Properties: class -> {old name: (new name, why)}.
_PROPERTIES: Dict[str, Dict[str, tuple]] = {
    "Map": {"grid": ("extent", "the points of the map along x, y, z")},
    "Residue": {"num": ("number", "the residue number, as in every table")},
}


def _warn(old: str, new: str, why: str) -> None:
    warnings.warn(f"{old} is deprecated: use {new} ({why})", DeprecationWarning, stacklevel=3)


def _keywords(name: str, func: Callable[..., Any], renames: Dict[str, tuple]) -> Callable[..., Any]:
    @functools.wraps(func)
    def call(*args: Any, **kwargs: Any) -> Any:
        for old, (new, why) in renames.items():
            if old in kwargs:
                if new in kwargs:
                    raise TypeError(f"{name}() takes {new}= or its old spelling {old}=, not both")
                _warn(f"{name}({old}=)", f"{new}=", why)
                kwargs[new] = kwargs.pop(old)
        return func(*args, **kwargs)

    return call


def _property(cls_name: str, old: str, new: str, why: str) -> property:
    def get(self: Any) -> Any:
        _warn(f"{cls_name}.{old}", f"{cls_name}.{new}", why)
        return getattr(self, new)

    return property(get, doc=f"Deprecated spelling of {new}.")


def install() -> None:
    """Puts the old spellings on the compiled classes."""
    for name, renames in _KEYWORDS.items():
        cls_name, method = name.split(".")
        cls = getattr(_core, cls_name)
        raw = cls.__dict__[method]
        if isinstance(raw, staticmethod):
            setattr(cls, method, staticmethod(_keywords(name, raw.__func__, renames)))
        else:
            setattr(cls, method, _keywords(name, getattr(cls, method), renames))
    for cls_name, props in _PROPERTIES.items():
        cls = getattr(_core, cls_name)
        for old, (new, why) in props.items():
            setattr(cls, old, _property(cls_name, old, new, why))
