args: check --error-limit 2 {file}
