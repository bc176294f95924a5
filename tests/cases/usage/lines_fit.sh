# Every line of the long texts fits 79 columns, but for the usage line as given.
velk -h | awk 'length > 79'
velk -H | awk 'length > 79'
