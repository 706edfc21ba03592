args: check --color always {file}
