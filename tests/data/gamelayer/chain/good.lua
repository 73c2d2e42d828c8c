-- A table file: every global assignment becomes a field of the target table.
answer = 42
name = "good"
list = {1, 2, 3}
