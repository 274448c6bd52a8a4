"""A short tour of corvane: what the module offers today."""
import corvane

print(f"corvane loaded from {corvane.__file__}")
print(f"classes: {', '.join(getattr(corvane, '__all__', []))}")
