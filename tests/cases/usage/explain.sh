velk --explain
